// What a run is told beyond its system, read once by the program entry from the command line
// and the environment: where it mirrors, how it judges and reports its stations, and when a
// line lies too far ahead.
#pragma once

#include <cstdint>

#include "app/WatchSettings.h"
#include "store/Database.h"

namespace pelerin {

struct RunSettings {
    // Where the filed lines are mirrored; none unless the program entry chooses one.
    DatabaseChoice database;
    // How the stations are judged after the mirror and what the run leaves for the watch; the
    // margin of a clock that runs ahead is `clock_margin`.
    WatchSettings watch;
    // How far after the run's own time a line may be dated before the run says that the
    // logger's clock runs ahead: a machine on UTC beside a logger on local time sees its lines
    // an hour or two ahead.
    int64_t clock_margin = 3 * 60 * 60;
};

}  // namespace pelerin
