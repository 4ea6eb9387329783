// What any bytes must keep true when a run reads them as its system file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelerin {

// The bytes are the system file, read as a process-only run reads it: the reading of every
// setting without the numbering, the directories and the port, which would act on whatever
// place the file names. Empty when every promise held, else what broke.
std::string CheckSystemFile(const uint8_t* data, size_t size);

}  // namespace pelerin
