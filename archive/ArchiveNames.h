// The names of the files a station's filing writes, and what they tell.
#pragma once

#include <cstdint>
#include <string>

#include "archive/FilingPlace.h"

namespace pelerin {

// Two-digit years are 20yy.
constexpr int kCentury = 2000;

// Two digits: 5 gives "05".
std::string YearText(uint16_t year);

// The month file of `month`: at the turn of the year, months 01 and 02 are the new year's.
std::string MonthFileName(const FilingPlace& place, const std::string& month,
                          const std::string& code);

// "dir/" of "dir/K0126000.dat", and "K0126000.dat".
std::string DirPart(const std::string& path);
std::string NamePart(const std::string& path);

// The year a file's name gives ("K0126000.dat" and "K012603m.dat": 2026); 0 for a name too
// short to give one.
int NameYear(const std::string& path);

}  // namespace pelerin
