// pelerin --overview OUT.html: one page over every system of the station database.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Clock.h"
#include "store/Database.h"

namespace pelerin {

// Writes the overview to `out_path`. Returns the exit status.
int RunOverviewMode(const std::string& out_path, const DatabaseChoice& database, IClock& clock,
                    std::FILE* err);

}  // namespace pelerin
