// The rows of the run history and of the stations' health, read alike from both engines.
#pragma once

#include <optional>
#include <string>

#include "store/ResultRow.h"
#include "store/Schema.h"
#include "watch/Health.h"
#include "watch/RunRecord.h"

namespace pelerin {

// The columns of pelerin_runs that a run fills, in the order in which RunOf reads them.
extern const char kRunColumns[];

// The latest runs of the system $1, at most $2 of them (? and ? in SQLite), the latest first.
std::string RunsQuery(const SchemaTypes& types);
RunRecord RunOf(const ResultRow& row);

// What the last run stored of the health of the system $1's stations, in order of station.
std::string HealthQuery(const SchemaTypes& types);
// A row of HealthQuery; `judged_at` gets its time. `settings`, when there is one, gets what
// the first row that says judged by, and the exempt values of every row.
StationHealth HealthOf(const ResultRow& row, std::string* judged_at,
                       std::optional<HealthSettings>* settings);

}  // namespace pelerin
