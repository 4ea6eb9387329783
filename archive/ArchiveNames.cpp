/*
 * Builds and reads the fixed-width names of archive files: three characters of station code, two
 * digits of year, three more characters and ".dat". The readers find the parts by position, so a
 * code of another length would break them; they answer false or 0 for names that do not fit. No
 * function here touches the disk.
 */
#include "archive/ArchiveNames.h"

#include <algorithm>

#include "text/IntText.h"
#include "text/TextParts.h"

namespace pelerin {

namespace {

// "K01" "26" "000" ".dat", or "K01" "26" "03m" ".dat".
constexpr size_t kArchiveNameLength = 12;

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
    // Characters are replaced one for one, so the name keeps its length: "/3" becomes "_3".
    for (char& c : text) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    return text;
}

}  // namespace

uint16_t YearOfCentury(int year) {
    // Adding 100 keeps the remainder of a negative year in range: -1 gives 99, and 2026 gives 26.
    return static_cast<uint16_t>((year % 100 + 100) % 100);
}

std::string DataNumberText(long year, long sequence) {
    // Year 5 and sequence 7 give 5007, padded to "05007". A sequence above 999 would run into the
    // year: 26 and 1000 give 27000.
    return ZeroPad(year * 1000 + sequence, 5);
}

std::string YearArchiveName(const std::string& code, uint16_t year) {
    return code + YearText(year) + "000.dat";
}

std::string StationFileName(const std::string& code, const std::string& number) {
    return code + number + ".dat";
}

bool ReadStationFileName(const std::string& name, std::string& code, int& number) {
    // The length is tested first, because compare throws when its position lies beyond the end of
    // the name.
    if (name.size() != kArchiveNameLength || name.compare(8, 4, ".dat") != 0 ||
        !std::all_of(name.begin() + 3, name.begin() + 8, IsDigit)) {
        return false;
    }
    // Five digits always fit an int. For a sequence of 0 the number has been set although the
    // answer is false; the code is not.
    number = std::stoi(name.substr(3, 5));
    if (NumberSequence(number) == 0) {
        return false;
    }
    code = name.substr(0, 3);
    return true;
}

bool IsArchiveName(const std::string& name) {
    return IsYearArchiveName(name) ||
           (name.size() == kArchiveNameLength && name.compare(8, 4, ".dat") == 0 &&
            IsDigit(name[3]) && IsDigit(name[4]) && name[7] == 'm');
}

bool IsYearArchiveName(const std::string& name) {
    return name.size() == kArchiveNameLength && name.compare(5, 7, "000.dat") == 0 &&
           IsDigit(name[3]) && IsDigit(name[4]);
}

std::string MonthFileName(const FilingPlace& place, const std::string& month,
                          const std::string& code) {
    // With OldYear 26 and NewYear 27, month "12" of K01 goes to K012612m.dat in PrevDataDir and
    // "01" to K012701m.dat in DataDir. A damaged month matches neither new-year month and goes to
    // the old year.
    if (place.YearChanged && !IsNewYearMonth(month)) {
        return place.PrevDataDir + code + YearText(place.OldYear) + NameSafe(month) + "m.dat";
    }
    return place.DataDir + code + YearText(place.NewYear) + NameSafe(month) + "m.dat";
}

std::string YearDirectoryName(int year) {
    return "DATA" + std::to_string(year);
}

int YearOfDirectoryName(std::string_view name) {
    if (name.size() != 8 || name.compare(0, 4, "DATA") != 0 ||
        !std::all_of(name.begin() + 4, name.end(), IsDigit)) {
        return 0;
    }
    return (name[4] - '0') * 1000 + (name[5] - '0') * 100 + (name[6] - '0') * 10 + (name[7] - '0');
}

std::string DirPart(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0: the directory is empty and NamePart returns the whole
    // path.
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
    if (name.size() < 5 || !IsDigit(name[3]) || !IsDigit(name[4])) {
        return 0;
    }
    return CenturyYear((name[3] - '0') * 10 + (name[4] - '0'));
}

}  // namespace pelerin
