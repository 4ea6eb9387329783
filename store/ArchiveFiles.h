// The files of a year directory that hold filed lines: year archives "CCCyy000.dat" and
// month files "CCCyyMMm.dat", and the year each of their lines lies in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/YearNote.h"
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
    // Of its section of the directory's year note (SectionDigest).
    uint64_t years_digest = 0;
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

// The year a line of the file lies in by the file alone: its name's, but for the December
// lines that ArchiveFilesIn tells of the year before (characters 13 and 14 give the month).
int YearOfLine(const ArchiveFile& file, std::string_view line);

// A file's section of its directory's year note as a digest; 0 for no section, so a note
// rewritten for another file's sake leaves it as it was.
uint64_t SectionDigest(const YearNote::Section& section);

// Where a year archive of "DATA<Y>" may find lines of Y+1 that a filing from before year
// notes left in it: the station's rawdata file of the next year's first transfer,
// "<DATA<Y+1>>/rawdata/CCC<yy+1>001.dat" beside `directory` (the file's, from the root).
// Empty for a month file, or a directory not named for the archive's year.
std::string NextYearsFirstTransfer(const std::string& directory, const ArchiveFile& file);

// The years of one file's lines. A line its section of the year note names (by its place in
// the file, or by its text as earlier versions noted it) is of the year noted there. Otherwise, in
// a year archive whose next year's first transfer is given, a line of January or February that
// stands in that transfer too was taken into the old year's archive at the turn of the year and is
// of the next year. Any other line is as YearOfLine says.
class FileYears {
  public:
    // `section` must outlive this.
    FileYears(const ArchiveFile& file, const YearNote::Section& section);
    FileYears(const FileYears&) = delete;
    FileYears& operator=(const FileYears&) = delete;

    // The bytes of the station's rawdata file of the next year's first transfer.
    void TakeNextYearsFirstTransfer(std::string bytes);

    // Of the file's line `index` (from 0).
    int Of(size_t index, std::string_view line) const;
    // Every line is of the year YearOfLine gives.
    bool ByFileAlone() const { return spans_.empty() && noted_.empty() && next_year_.empty(); }

  private:
    const ArchiveFile& file_;
    std::vector<YearNote::Span> spans_;
    std::unordered_map<std::string_view, int> noted_;
    std::string first_transfer_;
    std::unordered_set<std::string_view> next_year_;
};

}  // namespace pelerin
