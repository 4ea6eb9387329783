// The station database in PostgreSQL, shared by the systems of a network of collectors.
#pragma once

#include <memory>
#include <string>

#include "store/Secrets.h"
#include "store/StationStore.h"

namespace pelerin {

// `conninfo` in libpq's own syntax: "postgresql://..." or "key=value ...", so that service
// files and ~/.pgpass apply. Connecting gives up after `connect_timeout_s`, a statement
// after `statement_timeout_ms`, and so does a wait for a lock. A reader's session is
// read-only and neither makes nor upgrades the schema. Throws StoreError, whose text never
// holds a password.
std::unique_ptr<StationStore> OpenPostgresStore(const std::string& conninfo,
                                                int connect_timeout_s = 10,
                                                int statement_timeout_ms = 60000,
                                                StoreAccess access = StoreAccess::kWrite);

// The value of a setting in the session of `store`, a PostgreSQL store, as SHOW gives it.
std::string ShowSetting(StationStore& store, const std::string& setting);

}  // namespace pelerin
