// The names of the files a station's filing writes, and what they tell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/FilingPlace.h"

namespace pelerin {

// Two-digit years are 20yy.
constexpr int kCentury = 2000;

// 26 gives 2026.
constexpr int CenturyYear(int year) {
    return kCentury + year;
}

// The two digits a year is named by in files and data numbers: 2026 gives 26.
uint16_t YearOfCentury(int year);

// Two digits: 5 gives "05".
std::string YearText(uint16_t year);

// A data number tells its year and the transfer's place in it: "26123" is the year 26's 123rd.
std::string DataNumberText(long year, long sequence);
constexpr int NumberYear(int number) {
    return number / 1000;
}
constexpr int NumberSequence(int number) {
    return number % 1000;
}

// "K0126000.dat", station K01's archive of the year 26.
std::string YearArchiveName(const std::string& code, uint16_t year);

// "K0126123.dat", station K01's lines of transfer "26123".
std::string StationFileName(const std::string& code, const std::string& number);

// "K0126123.dat", station K01's file of transfer 26123; false for any other name, an archive
// set aside ("K0126000.dat") among them.
bool ReadStationFileName(const std::string& name, std::string& code, int& number);

// A year archive ("K0126000.dat") or a month file ("K012603m.dat"; a month that is no file
// name was made into one by the filing: "K0107_3m.dat").
bool IsArchiveName(const std::string& name);
bool IsYearArchiveName(const std::string& name);

// The month file of `month`: at the turn of the year, months 01 and 02 are the new year's.
std::string MonthFileName(const FilingPlace& place, const std::string& month,
                          const std::string& code);

// "DATA2026", the year directory of 2026, and back: 0 for any other name.
std::string YearDirectoryName(int year);
int YearOfDirectoryName(std::string_view name);

// "dir/" of "dir/K0126000.dat", and "K0126000.dat".
std::string DirPart(const std::string& path);
std::string NamePart(const std::string& path);

// The year a file's name gives ("K0126000.dat" and "K012603m.dat": 2026); 0 for a name too
// short to give one.
int NameYear(const std::string& path);

}  // namespace pelerin
