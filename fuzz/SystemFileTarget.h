// What any bytes must keep true when a run reads them as its system file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelerin {

// The bytes are the system file, read as a process-only run reads it and written back; and read
// by a normal run as well, its data directory made one of a scratch directory, since a run
// makes the directories its file names. Empty when every promise held, else what broke.
std::string CheckSystemFile(const uint8_t* data, size_t size);

}  // namespace pelerin
