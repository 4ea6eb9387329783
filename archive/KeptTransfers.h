// The transfers a system's year directories keep. Every processing pass leaves, per station,
// "rawdata/CCCyynnn.dat": the station's lines of transfer yynnn as sorted. Filed again in the
// order of their numbers, each where it was filed, they make the archives afresh.
#pragma once

#include <string>
#include <vector>

#include "archive/FilingPlace.h"

namespace pelerin {

struct YearDirectory {
    // As the system file names it, ending with "/".
    std::string path;
    // Four digits.
    int year = 0;
};

// The data directory and the directories "DATA" and four digits beside it, in order of year.
// The data directory's year is its name's when it is named so, `data_year` otherwise. Throws
// FileError.
std::vector<YearDirectory> YearDirectoriesOf(std::string data_dir, int data_year);

struct StationFile {
    std::string code;
    std::string path;
};

struct KeptTransfer {
    std::string number;
    FilingPlace place;
    // In order of station code.
    std::vector<StationFile> stations;
};

// The transfers kept in the rawdata/ of `dirs` (in order of year), in order of data number,
// each with the place it is filed in: the directory that keeps it; a new year for sequence 001
// when an earlier directory exists, the latest of them being the previous one; and the run's
// time from the station files' earliest modification time when that lies in the number's year,
// otherwise noon of 1 January of that year for sequence 001, and unset for the others (their
// lines then take their directory's year). Throws FileError.
std::vector<KeptTransfer> KeptTransfers(const std::vector<YearDirectory>& dirs);

}  // namespace pelerin
