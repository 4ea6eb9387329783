#include "archive/ArchiveNames.h"

#include "text/IntText.h"

namespace pelerin {

namespace {

// In the first run of a new year, the months that are moved out belong to the new year when
// they are the first two of it, and to the year just ended otherwise.
const char* const kNewYearMonths[] = {"01", "02"};

bool IsNewYearMonth(const std::string& month) {
    for (const char* new_year_month : kNewYearMonths) {
        if (month == new_year_month) {
            return true;
        }
    }
    return false;
}

// The month comes from the lines; a damaged line must not turn it into another path.
std::string NameSafe(std::string text) {
    for (char& c : text) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    return text;
}

}  // namespace

std::string MonthFileName(const FilingPlace& place, const std::string& month,
                          const std::string& code) {
    if (place.YearChanged && !IsNewYearMonth(month)) {
        return place.PrevDataDir + code + YearText(place.OldYear) + NameSafe(month) + "m.dat";
    }
    return place.DataDir + code + YearText(place.NewYear) + NameSafe(month) + "m.dat";
}

std::string DirPart(const std::string& path) {
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string NamePart(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

std::string YearText(uint16_t year) {
    return ZeroPad(year, 2);
}

int NameYear(const std::string& path) {
    const std::string name = NamePart(path);
    if (name.size() < 5 || name[3] < '0' || name[3] > '9' || name[4] < '0' || name[4] > '9') {
        return 0;
    }
    return kCentury + (name[3] - '0') * 10 + (name[4] - '0');
}

}  // namespace pelerin
