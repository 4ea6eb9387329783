// The stores by role of the PostgreSQL database, each working through the connection it is
// given, which outlives it.
#pragma once

#include <memory>

#include "store/PostgresConnection.h"
#include "store/StationStore.h"

namespace pelerin {

std::unique_ptr<MirrorStore> OpenPostgresMirror(PostgresConnection& connection);
std::unique_ptr<ReadingsStore> OpenPostgresReadings(PostgresConnection& connection);
std::unique_ptr<RunStore> OpenPostgresRuns(PostgresConnection& connection);
std::unique_ptr<HealthStore> OpenPostgresHealth(PostgresConnection& connection);

}  // namespace pelerin
