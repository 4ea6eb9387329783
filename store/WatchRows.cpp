/*
 * Builds the SELECT statements for runs and health in the dialect of either engine and turns their
 * result rows into records. Columns are read by index, so the order in each query and the numbers
 * in RunOf or HealthOf must change together.
 */
#include "store/WatchRows.h"

#include "store/ColumnText.h"

namespace pelerin {

namespace {

// The parameter of a statement: $n in PostgreSQL, ? in SQLite.
std::string Parameter(const SchemaTypes& types, int n) {
    // SQLite numbers plain question marks from left to right, so a query must use its parameters
    // in the order 1, 2 and so on for the same bindings to fit both engines.
    return types.postgres ? "$" + std::to_string(n) : std::string("?");
}

}  // namespace

// AddRun binds in this order too, counting from 1 where RunOf counts from 0: `started` is
// parameter 3 and index 2.
const char kRunColumns[] =
    "system, data_number, started, ended, exit_status, last_line, bytes, stations, lines_new, "
    "lines_repeated, refused, remarks, lines_removed, lines_given_way, period_seconds";

std::string RunsQuery(const SchemaTypes& types) {
    // `id` settles the order of runs that ended at the same time.
    return std::string("SELECT ") + kRunColumns +
           " FROM pelerin_runs WHERE system = " + Parameter(types, 1) +
           " ORDER BY ended DESC, id DESC LIMIT " + Parameter(types, 2);
}

RunRecord RunOf(const ResultRow& row) {
    RunRecord run;
    run.system = row.Text(0);
    run.data_number = row.Text(1);
    run.started = row.Number(2);
    run.ended = row.Number(3);
    run.exit_status = static_cast<int>(row.Number(4));
    run.last_line = row.Text(5);
    run.bytes = row.Number(6);
    run.stations = row.Number(7);
    run.lines_new = row.Number(8);
    run.lines_repeated = row.Number(9);
    run.refused = row.Number(10);
    run.remarks = row.Number(11);
    run.lines_removed = row.Number(12);
    run.lines_given_way = row.Number(13);
    run.period_seconds = row.Number(14);
    return run;
}

std::string HealthQuery(const SchemaTypes& types) {
    return "SELECT station, " + TimeText(types, "judged") + ", " + TimeText(types, "last_time") +
           ", age_seconds, spacing_seconds, completeness, silent, flat_values, clock_ahead, "
           "clock_jump, silent_after, flat_after, flat_tolerance, flat_exempt, clock_margin, "
           "logger_zone FROM pelerin_health WHERE system = " +
           Parameter(types, 1) + " ORDER BY station";
}

StationHealth HealthOf(const ResultRow& row, std::string* judged_at,
                       std::optional<HealthSettings>* settings) {
    StationHealth station;
    station.station = FromColumn(row.Text(0));
    if (judged_at != nullptr) {
        *judged_at = row.Text(1);
    }
    station.last_time = row.Text(2);
    station.age_seconds = row.Number(3);
    station.spacing_seconds = row.Number(4);
    station.completeness = row.IsNull(5) ? -1 : row.Real(5);
    station.silent = row.Number(6) != 0;
    station.flat_values = ReadFlatValues(row.Text(7));
    station.clock_ahead = row.Number(8) != 0;
    station.clock_jump = row.Number(9) != 0;
    // An earlier schema's pelerin stored no settings.
    if (settings != nullptr && !row.IsNull(10)) {
        // The settings are alike on every row of a run, so the first row that has them is enough.
        if (!*settings) {
            HealthSettings& judged = settings->emplace();
            judged.silent_after = row.Number(10);
            judged.flat_after = row.Number(11);
            judged.flat_tolerance = row.Real(12);
            judged.ahead_margin = row.Number(14);
            judged.logger_zone = row.Text(15);
        }
        // Outside the block above because exemptions differ by row: if K01's row names column 3
        // and K02's column 5, the list ends as (K01, 3), (K02, 5).
        for (const int column : ReadFlatValues(row.Text(13))) {
            (*settings)->flat_exempt.emplace_back(station.station, column);
        }
    }
    return station;
}

}  // namespace pelerin
