// The overview of a network: every system and station of the station database with its last
// line and its age, and a link to each system's chart page where this machine has it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "watch/Health.h"
#include "watch/RunRecord.h"

namespace pelerin {

struct OverviewStation {
    std::string code;       // Windows-1252, as the logger sent it
    std::string last_time;  // "YYYY-MM-DD HH:MM:SS"
    std::string last_line;  // UTF-8, as the database holds it
    // As the last run judged it, where the database holds a judgment of it.
    std::optional<StationHealth> health = std::nullopt;
};

struct OverviewSystem {
    std::string name;
    std::string chart_link;  // relative to the overview; empty where there is no chart page
    std::vector<OverviewStation> stations;
    // Its latest runs, the latest first, and their usual interval (UsualRunInterval; 0 unknown).
    std::vector<RunRecord> runs = {};
    int64_t usual_interval = 0;
    // The zone its logger's clock keeps, as its last run judged by it; empty: the machine's.
    std::string logger_zone = {};
};

// The page in UTF-8, made at `now` (the machine's local time) and `written` (Unix seconds), the
// stations' ages taken at `written`.
// Its script marks it stale when it is seen more than two of the shortest usual interval of
// its systems after `written`.
std::string OverviewPageHtml(const std::vector<OverviewSystem>& systems, const DateTime& now,
                             int64_t written);

// The path that leads from the directory `from_dir` to `to`, both absolute, as a relative
// link: "../nord/nordgraf.html".
std::string RelativePath(const std::string& from_dir, const std::string& to);

}  // namespace pelerin
