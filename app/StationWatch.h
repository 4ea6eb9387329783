// The watch over a system's stations, read from the station database after a run.
#pragma once

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "store/StationStore.h"
#include "watch/Health.h"

namespace pelerin {

// Every station of `system` that has a dated line, judged at `run_time`, in order of station;
// those of `clock_jumped`, whose logger's clock the run found set back or jumped, say so.
// Throws StoreError.
std::vector<StationHealth> JudgeStations(StationStore& store, const std::string& system,
                                         const DateTime& run_time, const HealthSettings& settings,
                                         const std::vector<std::string>& clock_jumped);

// A time span as an operator reads it: "3 days", "5 hours", "40 minutes".
std::string SpanText(int64_t seconds);

// "K03 (no line for 3 days)", the stations that are silent, for a run's last line; empty when
// none is.
std::string SilentStations(const std::vector<StationHealth>& stations);

}  // namespace pelerin
