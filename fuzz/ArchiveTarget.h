// What any byte sequence must keep true when it goes through the continuity check, or when it
// is filed as a station's archive and new lines into a scratch directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelerin {

// The low bit of the first byte chooses: 0 the continuity check over the lines of the rest,
// with the clock in 2008 when bit 1 is set and in 2007 otherwise; 1 the filing of a station.
// Empty when every promise held, else what broke.
std::string CheckArchive(const uint8_t* data, size_t size);

}  // namespace pelerin
