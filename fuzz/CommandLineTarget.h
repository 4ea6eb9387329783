// What any command line must keep true when it is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelerin {

// The bytes are the arguments, each ended by a NUL as in the process's argument block (the
// last one's NUL may be left out). Empty when every promise held, else what broke.
std::string CheckCommandLine(const uint8_t* data, size_t size);

}  // namespace pelerin
