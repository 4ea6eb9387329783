// The numbering of a transfer: from the system file's data directory and last data number and
// the clock's reading to the transfer's data number, where it is filed, and whether its number
// came round onto files of an earlier one.
#pragma once

#include <functional>
#include <string>

#include "archive/FilingPlace.h"
#include "platform/Clock.h"

namespace pelerin {

// The year the numbering counts in: the clock's, whose directory the run files into.
struct YearCheck {
    // The data number counted on from: of this year, its sequence 0 when the year changed.
    std::string number;
    std::string data_dir;
    bool changed = false;
    // The directory to be made at the turn of the year, without its closing "/"; empty when the
    // year goes on.
    std::string new_year_dir;
};

YearCheck CheckYearOf(const std::string& data_dir, const std::string& number, const DateTime& now);

struct Numbering {
    std::string number;
    FilingPlace place;
    bool overwrite_warning = false;
    std::string new_year_dir;
};

// `taken` says whether a file matches a pattern: a rawdata file of the number the count came
// round to.
Numbering NumberTransfer(const std::string& data_dir, const std::string& last_number,
                         const DateTime& now,
                         const std::function<bool(const std::string& pattern)>& taken);

// Where a process-only run files the transfer of `number`: in the year of that number, in the
// data directory as the system file names it.
FilingPlace ProcessOnlyPlace(const std::string& data_dir, const std::string& number,
                             const DateTime& now);

}  // namespace pelerin
