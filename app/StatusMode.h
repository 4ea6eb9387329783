// pelerin --status SYSTEM: a monitoring plugin's check of the system, read from the station
// database alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "store/Database.h"

namespace pelerin {

struct StatusRequest {
    std::string system_name;
    std::string warning;       // --warning; empty when not given
    std::string critical;      // --critical; empty when not given
    std::string silent_after;  // the environment's PELERIN_SILENT_AFTER; empty when not set
    int64_t now = 0;           // Unix seconds of the machine's clock
};

// Writes the plugin output to `out` and returns the plugin's exit status: 0 OK, 1 WARNING,
// 2 CRITICAL, 3 UNKNOWN. Only reads the database, so a role that may only read runs it.
int RunStatusMode(const StatusRequest& request, const DatabaseChoice& database, std::FILE* out);

}  // namespace pelerin
