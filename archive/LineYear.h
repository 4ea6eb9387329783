// The year a line was recorded in, and whether its logger's clock could be trusted when it was.
// Lines carry day and month only. A station's lines come in the logger's record order, numbered
// by its sequence counter: its clock may be wrong, its counter rarely is. So the lines of one
// transfer are dated as one run, anchored at the station's filed lines they continue and at the
// run's own time, a year on where the date passes the end of December while the lines run on.
// Any other jump is a clock fault. The filing dates every transfer here; the year notes carry
// what it found to the station database, the rebuild and the watch.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/StationFiling.h"
#include "platform/Clock.h"
#include "text/LineViews.h"

namespace pelerin {

// The year of one line and whether it was filed under a clock fault. A line whose date cannot
// be read takes the tag of the line before it.
struct LineTag {
    int16_t year = 0;
    bool fault = false;
    bool operator==(const LineTag& o) const { return year == o.year && fault == o.fault; }
    bool operator!=(const LineTag& o) const { return !(*this == o); }
};
// By line, beside a list of lines; empty where every line is of its file's year and no clock
// fault is in play.
using LineTags = std::vector<LineTag>;

// A line of the station already filed, which a transfer may continue.
struct FiledLine {
    bool known = false;
    DateTime time;
    // -1 when it cannot be read.
    int sequence = -1;
};

struct StationAnchor {
    // The station's last filed line, and whether it was filed under a clock fault.
    FiledLine last;
    bool last_under_fault = false;
    // Its last filed line that was not, when that is another.
    FiledLine last_good;
    // The usual time between its filed lines; 0 when unknown.
    int64_t spacing = 0;
};

struct DatingSettings {
    DateTime run;
    // How far after the run a line may lie before the clock counts as ahead.
    int64_t margin = 3 * 60 * 60;
};

// Dates a station's lines of one transfer, in the order the logger sent them, and adds to
// `faults` what it finds: one entry a kind at most.
LineTags DateStationLines(const LineViews& lines, const DatingSettings& settings,
                          const StationAnchor& anchor, std::vector<ClockFault>& faults);

// The usual time from one record to the next among lines `first` on; 0 when they do not tell.
int64_t UsualSpacing(const LineViews& lines, size_t first);

// The line's day and time in `year` (a 29 February of a year without one as 1 March); false
// when its date cannot be read.
bool DatedTime(std::string_view line, int year, DateTime& time);

}  // namespace pelerin
