// Where a run files: what the numbering decided about the data directory and the years.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace pelerin {

struct FilingPlace {
    // The data directory of the run, ending with "/".
    std::string DataDir;
    // The data directory before this run's year check; DataDir unless the year changed.
    std::string PrevDataDir;
    // Two-digit years of this run's data number and of the number the run started from.
    uint16_t NewYear = 0;
    uint16_t OldYear = 0;
    // This run opened a new year directory.
    bool YearChanged = false;
    // When the run numbered its transfer: the lines' years and the continuity check's year
    // are taken from it, so a transfer filed again later is filed as it was the first time.
    // Unset (year 0) the filing takes the clock's time.
    DateTime RunTime;
};

}  // namespace pelerin
