#include "app/Numbering.h"

#include "archive/ArchiveNames.h"
#include "text/IntText.h"

namespace pelerin {

namespace {

// The directory that holds `data_dir`: everything up to and including the separator before
// its last component; empty for a directory of the current one.
std::string ParentOfDataDir(const std::string& data_dir) {
    std::string trimmed = data_dir;
    if (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
}

}  // namespace

YearCheck CheckYearOf(const std::string& data_dir, const std::string& number, const DateTime& now) {
    const int32_t n = StrToInt(number);
    int32_t sequence = NumberSequence(n);
    const int32_t this_year = YearOfCentury(now.year);
    YearCheck year;
    year.data_dir = data_dir;
    if (NumberYear(n) != this_year) {
        // The last component, whatever its name and however deep, becomes DATA<year>.
        year.new_year_dir = ParentOfDataDir(data_dir) + YearDirectoryName(now.year);
        year.data_dir = year.new_year_dir + "/";
        year.changed = true;
        sequence = 0;
    }
    year.number = DataNumberText(this_year, sequence);
    return year;
}

Numbering NumberTransfer(const std::string& data_dir, const std::string& last_number,
                         const DateTime& now,
                         const std::function<bool(const std::string& pattern)>& taken) {
    Numbering numbering;
    FilingPlace& place = numbering.place;
    place.PrevDataDir = data_dir;
    place.OldYear = static_cast<uint16_t>(NumberYear(StrToInt(last_number)));
    // The one reading of the clock that the year directory, the number and the filing share.
    place.RunTime = now;
    const YearCheck year = CheckYearOf(data_dir, last_number, now);
    place.DataDir = year.data_dir;
    place.YearChanged = year.changed;
    numbering.new_year_dir = year.new_year_dir;
    const int32_t n = StrToInt(year.number);
    place.NewYear = static_cast<uint16_t>(NumberYear(n));

    int32_t sequence = NumberSequence(n) + 1;
    if (sequence > 999) {
        sequence = 1;
        numbering.overwrite_warning = true;
    }
    numbering.number = DataNumberText(NumberYear(n), sequence);
    if (taken(place.DataDir + "rawdata/" + StationFileName("???", numbering.number))) {
        numbering.overwrite_warning = true;
    }
    return numbering;
}

FilingPlace ProcessOnlyPlace(const std::string& data_dir, const std::string& number,
                             const DateTime& now) {
    FilingPlace place;
    place.DataDir = data_dir;
    place.PrevDataDir = data_dir;
    place.OldYear = static_cast<uint16_t>(NumberYear(StrToInt(number)));
    place.NewYear = place.OldYear;
    place.YearChanged = false;
    // Processing again a transfer taken by an earlier run, normally just before: the clock
    // stands in for that run's, unless the transfer is of another year.
    place.RunTime = YearOfCentury(now.year) == place.NewYear ? now : DateTime();
    return place;
}

}  // namespace pelerin
