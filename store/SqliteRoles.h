// The stores by role of the SQLite database, each working through the connection it is given,
// which outlives it.
#pragma once

#include <memory>

#include "store/SqliteConnection.h"
#include "store/StationStore.h"

namespace pelerin {

std::unique_ptr<MirrorStore> OpenSqliteMirror(SqliteConnection& connection);
std::unique_ptr<ReadingsStore> OpenSqliteReadings(SqliteConnection& connection);
std::unique_ptr<RunStore> OpenSqliteRuns(SqliteConnection& connection);
std::unique_ptr<HealthStore> OpenSqliteHealth(SqliteConnection& connection);

}  // namespace pelerin
