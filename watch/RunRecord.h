// One run as the run history keeps it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ExitStatus.h"

namespace pelerin {

struct RunRecord {
    std::string system;       // the system's key in the station database
    std::string data_number;  // empty when the run never numbered a transfer
    // Unix seconds of the machine's clock.
    int64_t started = 0;
    int64_t ended = 0;
    int exit_status = 0;
    std::string last_line;  // the run's last line on standard error, UTF-8, without "pelerin: "
    int64_t bytes = 0;
    int64_t stations = 0;
    int64_t lines_new = 0;       // filed for the first time
    int64_t lines_repeated = 0;  // filed before (a transfer fetched again)
    int64_t refused = 0;
    int64_t remarks = 0;
    // Removed by the continuity check when a month moved out to its month file.
    int64_t lines_removed = 0;
    // Filed earlier under a logger clock fault, and given way to lines of the right time.
    int64_t lines_given_way = 0;
    // A run that its schedule started (--scheduled): the schedule's period (PELERIN_RUN_PERIOD);
    // 0 for a run by hand.
    int64_t period_seconds = 0;
};

// A run that ended with nothing failed (also one that a system has end kStationSilent): its
// time is the last completed run's.
inline bool RunCompleted(int exit_status) {
    return exit_status == static_cast<int>(ExitStatus::kCompleted) ||
           exit_status == static_cast<int>(ExitStatus::kStationSilent);
}

// The usual interval of the runs: the period of the schedule that started the latest scheduled
// run of `runs` (the latest first), so a few runs by hand between its starts change nothing;
// 0 when none was scheduled.
int64_t UsualRunInterval(const std::vector<RunRecord>& runs);

}  // namespace pelerin
