#include <cstdio>
#include <cstdlib>
#include <utility>

#include "store/ColumnText.h"
#include "store/PostgresConnection.h"
#include "store/PostgresRoles.h"

namespace pelerin {

namespace {

class PostgresRuns final : public RunStore {
  public:
    explicit PostgresRuns(PostgresConnection& connection) : c_(connection) {}

    void AddRun(const RunRecord& run) override {
        c_.Query(
            "INSERT INTO pelerin_runs (system, data_number, started, ended, exit_status, "
            "last_line, bytes, stations, lines_new, lines_repeated, refused, remarks, "
            "lines_removed, lines_given_way, period_seconds) VALUES ($1, $2, $3, $4, $5, $6, $7, "
            "$8, $9, $10, $11, $12, $13, $14, $15)",
            {NameColumn(run.system), run.data_number, std::to_string(run.started),
             std::to_string(run.ended), std::to_string(run.exit_status), run.last_line,
             std::to_string(run.bytes), std::to_string(run.stations), std::to_string(run.lines_new),
             std::to_string(run.lines_repeated), std::to_string(run.refused),
             std::to_string(run.remarks), std::to_string(run.lines_removed),
             std::to_string(run.lines_given_way), std::to_string(run.period_seconds)});
    }

    std::vector<RunRecord> Runs(const std::string& system, int limit) override {
        const Result result = c_.Query(
            "SELECT system, data_number, started, ended, exit_status, last_line, bytes, "
            "stations, lines_new, lines_repeated, refused, remarks, lines_removed, "
            "lines_given_way, period_seconds FROM pelerin_runs WHERE system = $1 ORDER BY ended "
            "DESC, id DESC LIMIT $2",
            {NameColumn(system), std::to_string(limit)});
        std::vector<RunRecord> runs;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            const auto value = [&](int column) {
                return Pq().PQgetvalue(result.get(), row, column);
            };
            const auto number = [&](int column) {
                return NumberOf<int64_t>(value(column)).value_or(0);
            };
            RunRecord run;
            run.system = value(0);
            run.data_number = value(1);
            run.started = number(2);
            run.ended = number(3);
            run.exit_status = static_cast<int>(number(4));
            run.last_line = value(5);
            run.bytes = number(6);
            run.stations = number(7);
            run.lines_new = number(8);
            run.lines_repeated = number(9);
            run.refused = number(10);
            run.remarks = number(11);
            run.lines_removed = number(12);
            run.lines_given_way = number(13);
            run.period_seconds = number(14);
            runs.push_back(std::move(run));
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
        c_.Query("DELETE FROM pelerin_health WHERE system = $1", {NameColumn(system)});
        char tolerance[32];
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
        const Result result = c_.Query(
            "SELECT station, to_char(judged, 'YYYY-MM-DD HH24:MI:SS'), COALESCE(to_char(last_time, "
            "'YYYY-MM-DD HH24:MI:SS'), ''), age_seconds, spacing_seconds, COALESCE(completeness, "
            "-1), silent, flat_values, clock_ahead, clock_jump, silent_after IS NOT NULL, "
            "silent_after, flat_after, flat_tolerance, flat_exempt, clock_margin, logger_zone "
            "FROM pelerin_health WHERE system = $1 ORDER BY station",
            {NameColumn(system)});
        std::vector<StationHealth> stations;
        if (settings != nullptr) {
            settings->reset();
        }
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            const auto value = [&](int column) {
                return Pq().PQgetvalue(result.get(), row, column);
            };
            StationHealth station;
            station.station = FromColumn(value(0));
            if (judged_at != nullptr) {
                *judged_at = value(1);
            }
            station.last_time = value(2);
            station.age_seconds = NumberOf<int64_t>(value(3)).value_or(0);
            station.spacing_seconds = NumberOf<int64_t>(value(4)).value_or(0);
            station.completeness = std::strtod(value(5), nullptr);
            station.silent = std::string(value(6)) == "1";
            station.flat_values = ReadFlatValues(value(7));
            station.clock_ahead = std::string(value(8)) == "1";
            station.clock_jump = std::string(value(9)) == "1";
            if (settings != nullptr && std::string(value(10)) == "t") {
                if (!*settings) {
                    HealthSettings& judged = settings->emplace();
                    judged.silent_after = NumberOf<int64_t>(value(11)).value_or(0);
                    judged.flat_after = NumberOf<int64_t>(value(12)).value_or(0);
                    judged.flat_tolerance = std::strtod(value(13), nullptr);
                    judged.ahead_margin = NumberOf<int64_t>(value(15)).value_or(0);
                    judged.logger_zone = value(16);
                }
                for (const int column : ReadFlatValues(value(14))) {
                    (*settings)->flat_exempt.emplace_back(station.station, column);
                }
            }
            stations.push_back(std::move(station));
        }
        return stations;
    }

  private:
    PostgresConnection& c_;
};

}  // namespace

std::unique_ptr<RunStore> OpenPostgresRuns(PostgresConnection& connection) {
    return std::make_unique<PostgresRuns>(connection);
}

std::unique_ptr<HealthStore> OpenPostgresHealth(PostgresConnection& connection) {
    return std::make_unique<PostgresHealth>(connection);
}

}  // namespace pelerin
