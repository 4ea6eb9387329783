// What a rebuilt set of archives changes against the files on disk: file by file, and per
// station the lines that come and go, so that a line only the old files hold is never dropped
// without a word.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "archive/Replay.h"

namespace pelerin {

// The files a filing writes directly in a year directory: year archives "CCCyy000.dat", month
// files "CCCyyMMm.dat" and the year note.
bool IsFilingFileName(const std::string& name);
// An archive set aside into rawdata/ at the turn of the year: "CCCyy000.dat".
bool IsSetAsideName(const std::string& name);

struct FileChange {
    enum class Kind { kMade, kReplaced, kRemoved };
    std::string path;
    Kind kind = Kind::kMade;
};

struct OldLine {
    std::string path;
    std::string line;
};

struct StationChange {
    std::string code;
    // Lines of the new files the old ones lack, and lines of the old files the new ones lack,
    // counting each copy of a line.
    int64_t added = 0;
    int64_t removed = 0;
    // Removed lines that no new file of the station holds at all, in the order of their files.
    std::vector<OldLine> only_old;
    std::vector<FileChange> files;
};

struct ArchiveChanges {
    // In order of path.
    std::vector<FileChange> files;
    // In order of code; files that belong to no station (the year notes) are in `files` only.
    std::vector<StationChange> stations;
};

// The files of `result` against the disk: those of `dirs` (each with its rawdata/) that a filing
// writes, and the files `touched` names. Throws FileError.
ArchiveChanges CompareWithDisk(const ReplayDisk& result, const std::vector<std::string>& dirs,
                               const std::set<std::string>& touched);

}  // namespace pelerin
