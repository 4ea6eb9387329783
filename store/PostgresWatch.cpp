/*
 * Keeps the run history and the stations' health in PostgreSQL. Runs are appended one row each,
 * while a system's health is replaced as a whole at each save. Writing sends each field as a text
 * parameter that the server converts; reading goes through queries and row decoders shared with
 * the engine-neutral code. Both stores borrow the same kind of connection and open no transaction
 * themselves, so their statements join whichever one is open on it.
 */
#include "store/PostgresConnection.h"

#include <cstdio>
#include <utility>

#include "store/ColumnText.h"
#include "store/StoreRooms.h"
#include "store/WatchRows.h"

namespace pelerin {

namespace {

class PostgresRuns final : public RunStore {
  public:
    explicit PostgresRuns(PostgresConnection& connection) : c_(connection) {}

    void AddRun(const RunRecord& run) override {
        // The parameters are matched to kRunColumns by position alone: a column added there needs
        // its placeholder and its value at the same place here.
        c_.Query(
            std::string("INSERT INTO pelerin_runs (") + kRunColumns +
                ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)",
            {NameColumn(run.system), run.data_number, std::to_string(run.started),
             std::to_string(run.ended), std::to_string(run.exit_status), run.last_line,
             std::to_string(run.bytes), std::to_string(run.stations), std::to_string(run.lines_new),
             std::to_string(run.lines_repeated), std::to_string(run.refused),
             std::to_string(run.remarks), std::to_string(run.lines_removed),
             std::to_string(run.lines_given_way), std::to_string(run.period_seconds)});
    }

    std::vector<RunRecord> Runs(const std::string& system, int limit) override {
        const Result result =
            c_.Query(RunsQuery(kPostgresTypes), {NameColumn(system), std::to_string(limit)});
        std::vector<RunRecord> runs;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            runs.push_back(RunOf(PostgresRow(result.get(), row)));
        }
        return runs;
    }

  private:
    PostgresConnection& c_;
};

class PostgresHealth final : public HealthStore {
  public:
    explicit PostgresHealth(PostgresConnection& connection) : c_(connection) {}

    void SaveHealth(const std::string& system, const std::string& judged_at,
                    const std::vector<StationHealth>& stations,
                    const HealthSettings& settings) override {
        // Old rows go first, since the key is system and station and the inserts below would
        // collide with them. A station missing from the new list thereby loses its row, and an
        // empty list leaves the system with none.
        c_.Query("DELETE FROM pelerin_health WHERE system = $1", {NameColumn(system)});
        char tolerance[32];
        // Seventeen significant digits bring a double back unchanged, where std::to_string would
        // keep six decimals and turn 0.0000001 into 0.000000.
        std::snprintf(tolerance, sizeof tolerance, "%.17g", settings.flat_tolerance);
        for (const StationHealth& station : stations) {
            char completeness[32];
            std::snprintf(completeness, sizeof completeness, "%.17g", station.completeness);
            std::vector<std::string> params = {
                NameColumn(system),
                ToColumn(station.station),
                judged_at,
                station.last_time,
                std::to_string(station.age_seconds),
                std::to_string(station.spacing_seconds),
                completeness,
                station.silent ? "1" : "0",
                FlatValuesText(station.flat_values),
                station.clock_ahead ? "1" : "0",
                station.clock_jump ? "1" : "0",
                std::to_string(settings.silent_after),
                std::to_string(settings.flat_after),
                tolerance,
                FlatValuesText(FlatExemptColumns(settings, station.station)),
                std::to_string(settings.ahead_margin),
                settings.logger_zone};
            c_.Query(
                "INSERT INTO pelerin_health (system, station, judged, last_time, age_seconds, "
                "spacing_seconds, completeness, silent, flat_values, clock_ahead, clock_jump, "
                "silent_after, flat_after, flat_tolerance, flat_exempt, clock_margin, "
                "logger_zone) VALUES ($1, $2, $3::timestamp, NULLIF($4, '')::timestamp, $5, $6, "
                "NULLIF($7::double precision, -1), $8, $9, $10, $11, $12, $13, $14, $15, $16, "
                "$17)",
                params);
        }
    }

    std::vector<StationHealth> Health(const std::string& system, std::string* judged_at,
                                      std::optional<HealthSettings>* settings) override {
        const Result result = c_.Query(HealthQuery(kPostgresTypes), {NameColumn(system)});
        std::vector<StationHealth> stations;
        // Cleared before the rows are read, so a system without health rows leaves the settings
        // empty rather than holding what the caller passed in. In that case judged_at is not
        // touched.
        if (settings != nullptr) {
            settings->reset();
        }
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            stations.push_back(HealthOf(PostgresRow(result.get(), row), judged_at, settings));
        }
        return stations;
    }

  private:
    PostgresConnection& c_;
};

}  // namespace

std::unique_ptr<RunStore> OpenRuns(PostgresConnection& connection) {
    return std::make_unique<PostgresRuns>(connection);
}

std::unique_ptr<HealthStore> OpenHealth(PostgresConnection& connection) {
    return std::make_unique<PostgresHealth>(connection);
}

}  // namespace pelerin
