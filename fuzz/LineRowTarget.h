// What any line must keep true when the mirror reads it into a row of the station database.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelerin {

// The first byte chooses the year the line is read in (1900 and up), the rest is the line.
// Empty when every promise held, else what broke.
std::string CheckLineRow(const uint8_t* data, size_t size);

}  // namespace pelerin
