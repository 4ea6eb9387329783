// The judgment of a monitoring check (Nagios, Icinga, Zabbix, Checkmk): whether a system's
// stations still report and its runs still come, and the plugin output that says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "watch/Health.h"
#include "watch/RunRecord.h"

namespace pelerin {

// The exit statuses of a monitoring plugin.
enum class StatusLevel { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

struct StatusLimits {
    // A station whose last line is older than this is silent (WARNING) ...
    int64_t warning = 6 * 60 * 60;
    // ... and older than this, CRITICAL.
    int64_t critical = 24 * 60 * 60;
};

struct StatusInput {
    std::string system;  // as the file system names it
    // Each station's health as the last run stored it, with `last_time` and `age_seconds`
    // taken at the check's own time; an empty `last_time` for a station without a dated line.
    std::vector<StationHealth> stations;
    std::vector<RunRecord> runs;  // the latest first
    int64_t now = 0;              // Unix seconds, as the runs' times
    StatusLimits limits;
};

struct StatusReport {
    StatusLevel level = StatusLevel::kUnknown;
    // The plugin output: the summary line with its performance data, then one line a
    // station and one for the runs; each line ends in "\n".
    std::string output;
};

StatusReport JudgeStatus(const StatusInput& input);

// A check that could not judge: "PELERIN UNKNOWN - nord: `why`\n", where `why` may name paths
// beside Windows-1252 bytes.
StatusReport UnknownStatus(const std::string& system, const std::string& why);

// What an exit status of a run means, in a few words ("the logger never answered"); empty
// for a status pelerin does not give.
std::string ExitStatusWords(int exit_status);

}  // namespace pelerin
