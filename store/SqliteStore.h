// The station database in an SQLite file beside the system file.
#pragma once

#include <memory>
#include <string>

#include "store/StationStore.h"

namespace pelerin {

// Opens the file, made with its schema on first use, in write-ahead-log mode. A lock held by
// another program is waited for up to `busy_timeout_ms`. A reader opens it read-only and
// neither makes nor upgrades the schema. Throws StoreError.
std::unique_ptr<StationStore> OpenSqliteStore(const std::string& path, int busy_timeout_ms = 5000,
                                              StoreAccess access = StoreAccess::kWrite);

}  // namespace pelerin
