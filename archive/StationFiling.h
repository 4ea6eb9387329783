// What one station's filing met beyond the continuity check's remarks: the faults of its
// logger's clock, the lines filed under such a fault that gave way to lines of the right time,
// and the lines the check removed when a month moved out to its month file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace pelerin {

enum class ClockFaultKind {
    // The station's latest line lies after the run by more than the clock margin.
    kAhead,
    // The lines go back in time while the sequence numbers run on: a clock set back or reset.
    kSetBack,
    // The lines leap forward by more than the station's spacing and a day.
    kJumpedForward,
};

struct ClockFault {
    ClockFaultKind kind = ClockFaultKind::kAhead;
    // kAhead: the latest line. The others: the first line after the jump.
    DateTime at;
    // The line the jump came after (the line that line should have followed); unset (year 0)
    // for kAhead.
    DateTime after;
    // How many of this filing's lines are filed under the fault.
    size_t lines = 0;
};

// Lines of `file` filed under a clock fault that gave way to lines of the same span with a
// clock that agrees with the run's. The rawdata files keep both.
struct LinesGivenWay {
    std::string file;
    DateTime first;
    DateTime last;
    size_t lines = 0;
};

// Duplicates and lines out of order that the continuity check removed from a group of lines
// moved out to the month file `file`. `kept_in` names the rawdata file that keeps the first
// of them, empty when none was found.
struct LinesRemoved {
    std::string file;
    DateTime first;
    DateTime last;
    size_t lines = 0;
    std::string kept_in;
};

struct StationFiling {
    // One a kind at most, in the order met.
    std::vector<ClockFault> faults;
    std::vector<LinesGivenWay> gave_way;
    std::vector<LinesRemoved> removed;
};

}  // namespace pelerin
