// The mirror: the database brought into line with the year archives and month files of a
// system's year directories, never with rawdata/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/StationStore.h"

namespace pelerin {

struct MirrorRequest {
    std::string system;
    // The directory of the system file. The database names the year directories relative to
    // it, so a system directory copied or restored elsewhere keeps its database.
    std::string base;
    // Year directories to add to those the database already knows for the system.
    std::vector<std::string> directories;
    // Read every file, also those whose size, time and inode say they are unchanged.
    bool read_all = false;
};

struct MirrorCounts {
    int64_t files_read = 0;
    int64_t rows_added = 0;
    int64_t rows_removed = 0;
};

// One transaction: the database is either as it was or in line with the files. Throws
// StoreError, and FileError for a directory or file that cannot be read.
MirrorCounts MirrorSystem(StationStore& store, const MirrorRequest& request);

// The directories beside `data_dir` named "DATA" and a four-digit year, and `data_dir`.
std::vector<std::string> YearDirectoriesBeside(const std::string& data_dir);

// A year directory as the database names it: relative to `base` ("data", "../DATA2025").
std::string DirectoryName(const std::string& base, const std::string& directory);

}  // namespace pelerin
