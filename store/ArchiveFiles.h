// The files of a year directory that hold filed lines: year archives "CCCyy000.dat" and
// month files "CCCyyMMm.dat", and the year each of their lines lies in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DirectoryListing.h"

namespace pelerin {

struct ArchiveFile {
    std::string name;
    std::string station;
    int year = 0;       // four digits, from the two of the name
    std::string month;  // of a month file; empty for the year archive
    FileStamp stamp;
    // Its December lines are of the year before (see ArchiveFilesIn).
    bool december_before = false;
};

// False for a name that is neither a year archive nor a month file.
bool ReadArchiveFileName(const std::string& name, ArchiveFile& file);

// Whether a station's year archive of `year` was set aside into a rawdata/ directory: the
// filing does so when a new year begins.
using SetAsideArchive = std::function<bool(const std::string& station, int year)>;

// The year archives and month files among `listed`.
//
// The first run of a new year whose lines end in December leaves them in the new year's
// archive, and a later run moves them to the new year's month file "12". Such a file is told
// by two marks: the station's archive of the year before was set aside at that turn of the
// year, and the file was last written before every month file of January to November of its
// station and year, since those come later in that year. A December of the file's own year
// follows at least one of them; a station that begins in December has no archive set aside.
std::vector<ArchiveFile> ArchiveFilesIn(const std::vector<ListedFile>& listed,
                                        const SetAsideArchive& set_aside);

// The year a line of the file lies in, from its month (characters 13 and 14).
int YearOfLine(const ArchiveFile& file, std::string_view line);

}  // namespace pelerin
