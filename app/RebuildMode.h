// pelerin --rebuild SYSTEM [--from YEAR]: the archives filed afresh from the transfers the year
// directories keep in rawdata/, compared with those on disk, and swapped in where they differ.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Clock.h"
#include "store/Database.h"

namespace pelerin {

struct RebuildRequest {
    std::string system_name;
    // The first year filed afresh; 0 for every year directory.
    int from_year = 0;
};

// Holds the system's lock throughout; the clock names the folders the old files are kept in.
// Returns the exit status.
int RunRebuildMode(const RebuildRequest& request, const DatabaseChoice& database, IClock& clock,
                   std::FILE* out, std::FILE* err);

}  // namespace pelerin
