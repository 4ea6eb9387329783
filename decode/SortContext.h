// What the sorters work with, passed in explicitly: the run's lists, table and flags.
#pragma once

#include <cstdint>
#include <functional>

#include "decode/StationTable.h"
#include "platform/Clock.h"
#include "text/LineList.h"
#include "text/TextList.h"

namespace pelerin {

// Set before sorting: the file size divided by 100, and the position of the last step.
struct SortProgress {
    int64_t step_size = 0;
    int64_t last_step_position = 0;
};

// What the sorter tells its caller as it reads, so that decoding needs no front end.
struct SortCallbacks {
    // One step of the progress bar.
    std::function<void()> StepProgress;
    // Lets the user act between records (EXIT sets the stop flag); returns whether the
    // application is terminating.
    std::function<bool()> ProcessMessages;
};

struct SortContext {
    // Read after every record; EXIT sets it while the sorter pumps.
    const bool& StopRequested;
    SortCallbacks Callbacks;
    // Its current year is the year of every decoded date.
    IClock& Clock;
    LineList& ErrorList;
    LineList& RssiList;
    StationTable& Stations;
    // The station list of SortFromList is lines 7 onward.
    const TextList& SystemLines;
    SortProgress& Progress;
};

}  // namespace pelerin
