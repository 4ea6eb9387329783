// The overview of a network: every system and station of the station database with its last
// line and its age, and a link to each system's chart page where this machine has it.
#pragma once

#include <string>
#include <vector>

#include "platform/Clock.h"

namespace pelerin {

struct OverviewStation {
    std::string code;       // Windows-1252, as the logger sent it
    std::string last_time;  // "YYYY-MM-DD HH:MM:SS"
    std::string last_line;  // UTF-8, as the database holds it
};

struct OverviewSystem {
    std::string name;
    std::string chart_link;  // relative to the overview; empty where there is no chart page
    std::vector<OverviewStation> stations;
};

// The page in UTF-8.
std::string OverviewPageHtml(const std::vector<OverviewSystem>& systems, const DateTime& now);

// The path that leads from the directory `from_dir` to `to`, both absolute, as a relative
// link: "../nord/nordgraf.html".
std::string RelativePath(const std::string& from_dir, const std::string& to);

}  // namespace pelerin
