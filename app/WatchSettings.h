// The settings of the watch over a system's stations: the options of a run, else the
// variables of its environment (the unit's EnvironmentFile=), else the defaults.
#pragma once

#include <functional>
#include <string>

#include "app/CommandLine.h"
#include "watch/Health.h"

namespace pelerin {

struct WatchSettings {
    HealthSettings health;
    // A completed run with a silent station ends with its own status (PELERIN_SILENT_STATUS).
    bool silent_status = false;
    // node_exporter's textfile directory; empty: no metrics.
    std::string metrics_dir;
    // The zone the logger's clock keeps, in which its lines' times are read; empty: the
    // machine's.
    std::string logger_zone;
    // The period of the schedule that started the run (--scheduled, PELERIN_RUN_PERIOD); 0 for
    // a run by hand.
    int64_t schedule_period = 0;
};

// The period of the packaged timer's schedule.
constexpr int64_t kPackagedRunPeriod = 3 * 60 * 60;

// Reads them; false, with `error` saying which setting and what it takes, for a value that
// cannot be read. `environment` gives a variable's value, nullptr when it is not set.
bool ReadWatchSettings(const CommandLine& command_line,
                       const std::function<const char*(const char*)>& environment,
                       WatchSettings& settings, std::string& error);

// "K03:2 K07": value 2 of K03 and every value of K07, separated by spaces or commas.
bool ReadFlatExempt(const std::string& text, std::vector<std::pair<std::string, int>>& exempt);

}  // namespace pelerin
