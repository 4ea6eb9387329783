// The watch over a system's stations, read from the station database after a run.
#pragma once

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "store/StationStore.h"
#include "watch/Health.h"

namespace pelerin {

// Every station of `system` that has a dated line, judged at `now` (Unix seconds), in order of
// station; those of `clock_jumped`, whose logger's clock the run found set back or jumped, say
// so. Throws StoreError.
std::vector<StationHealth> JudgeStations(StationStore& store, const std::string& system,
                                         int64_t now, const HealthSettings& settings,
                                         const std::vector<std::string>& clock_jumped);

// One station of `system` whose latest line is `last`, judged at `now` as JudgeStations judges
// it, but for the clock jump, which only a filing sees. Throws StoreError.
StationHealth JudgeStationAt(StationStore& store, const std::string& system,
                             const LastReading& last, int64_t now, const HealthSettings& settings);

// A time span as an operator reads it: "3 days", "5 hours", "40 minutes".
std::string SpanText(int64_t seconds);

// The stations that are silent, for a run's last line: "K03 (no line for 3 days)" for each of a
// few, counted when they are more, "30 (no line for 225 days)" or "30 (no line for 7 hours to
// 225 days)", so the line stays one line; empty when none is.
std::string SilentStations(const std::vector<StationHealth>& stations);

}  // namespace pelerin
