#include <sqlite3.h>

#include <utility>

#include "store/ColumnText.h"
#include "store/SqliteConnection.h"
#include "store/SqliteRoles.h"

namespace pelerin {

namespace {

class SqliteRuns final : public RunStore {
  public:
    explicit SqliteRuns(SqliteConnection& connection) : c_(connection) {}

    void AddRun(const RunRecord& run) override {
        Statement s = c_.Prepare(
            "INSERT INTO pelerin_runs (system, data_number, started, ended, exit_status, "
            "last_line, bytes, stations, lines_new, lines_repeated, refused, remarks, "
            "lines_removed, lines_given_way, period_seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?)");
        c_.BindName(s, 1, run.system);
        c_.BindText(s, 2, run.data_number);
        const int64_t numbers[] = {
            run.started,       run.ended,           run.exit_status,    0,           run.bytes,
            run.stations,      run.lines_new,       run.lines_repeated, run.refused, run.remarks,
            run.lines_removed, run.lines_given_way, run.period_seconds};
        for (int i = 0; i < 13; ++i) {
            if (i != 3) {
                sqlite3_bind_int64(s.get(), 3 + i, numbers[i]);
            }
        }
        c_.BindText(s, 6, run.last_line);
        c_.Run(s);
    }

    std::vector<RunRecord> Runs(const std::string& system, int limit) override {
        Statement s = c_.Prepare(
            "SELECT system, data_number, started, ended, exit_status, last_line, bytes, "
            "stations, lines_new, lines_repeated, refused, remarks, lines_removed, "
            "lines_given_way, period_seconds FROM pelerin_runs WHERE system = ? ORDER BY ended "
            "DESC, id DESC LIMIT ?");
        c_.BindName(s, 1, system);
        sqlite3_bind_int(s.get(), 2, limit);
        std::vector<RunRecord> runs;
        while (c_.Step(s)) {
            RunRecord run;
            run.system = Text(s, 0);
            run.data_number = Text(s, 1);
            run.started = sqlite3_column_int64(s.get(), 2);
            run.ended = sqlite3_column_int64(s.get(), 3);
            run.exit_status = sqlite3_column_int(s.get(), 4);
            run.last_line = Text(s, 5);
            run.bytes = sqlite3_column_int64(s.get(), 6);
            run.stations = sqlite3_column_int64(s.get(), 7);
            run.lines_new = sqlite3_column_int64(s.get(), 8);
            run.lines_repeated = sqlite3_column_int64(s.get(), 9);
            run.refused = sqlite3_column_int64(s.get(), 10);
            run.remarks = sqlite3_column_int64(s.get(), 11);
            run.lines_removed = sqlite3_column_int64(s.get(), 12);
            run.lines_given_way = sqlite3_column_int64(s.get(), 13);
            run.period_seconds = sqlite3_column_int64(s.get(), 14);
            runs.push_back(std::move(run));
        }
        return runs;
    }

  private:
    SqliteConnection& c_;
};

class SqliteHealth final : public HealthStore {
  public:
    explicit SqliteHealth(SqliteConnection& connection) : c_(connection) {}

    void SaveHealth(const std::string& system, const std::string& judged_at,
                    const std::vector<StationHealth>& stations,
                    const HealthSettings& settings) override {
        Statement clear = c_.Prepare("DELETE FROM pelerin_health WHERE system = ?");
        c_.BindName(clear, 1, system);
        c_.Run(clear);
        Statement s = c_.Prepare(
            "INSERT INTO pelerin_health (system, station, judged, last_time, age_seconds, "
            "spacing_seconds, completeness, silent, flat_values, clock_ahead, clock_jump, "
            "silent_after, flat_after, flat_tolerance, flat_exempt, clock_margin, logger_zone) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const StationHealth& station : stations) {
            c_.BindName(s, 1, system);
            c_.BindColumn(s, 2, station.station);
            c_.BindText(s, 3, judged_at);
            if (station.last_time.empty()) {
                sqlite3_bind_null(s.get(), 4);
            } else {
                c_.BindText(s, 4, station.last_time);
            }
            sqlite3_bind_int64(s.get(), 5, station.age_seconds);
            sqlite3_bind_int64(s.get(), 6, station.spacing_seconds);
            if (station.completeness < 0) {
                sqlite3_bind_null(s.get(), 7);
            } else {
                sqlite3_bind_double(s.get(), 7, station.completeness);
            }
            sqlite3_bind_int(s.get(), 8, station.silent ? 1 : 0);
            c_.BindText(s, 9, FlatValuesText(station.flat_values));
            sqlite3_bind_int(s.get(), 10, station.clock_ahead ? 1 : 0);
            sqlite3_bind_int(s.get(), 11, station.clock_jump ? 1 : 0);
            sqlite3_bind_int64(s.get(), 12, settings.silent_after);
            sqlite3_bind_int64(s.get(), 13, settings.flat_after);
            sqlite3_bind_double(s.get(), 14, settings.flat_tolerance);
            c_.BindText(s, 15, FlatValuesText(FlatExemptColumns(settings, station.station)));
            sqlite3_bind_int64(s.get(), 16, settings.ahead_margin);
            c_.BindText(s, 17, settings.logger_zone);
            c_.Run(s);
        }
    }

    std::vector<StationHealth> Health(const std::string& system, std::string* judged_at,
                                      std::optional<HealthSettings>* settings) override {
        Statement s = c_.Prepare(
            "SELECT station, judged, last_time, age_seconds, spacing_seconds, completeness, "
            "silent, flat_values, clock_ahead, clock_jump, silent_after, flat_after, "
            "flat_tolerance, flat_exempt, clock_margin, logger_zone FROM pelerin_health WHERE "
            "system = ? ORDER BY station");
        c_.BindName(s, 1, system);
        std::vector<StationHealth> stations;
        if (settings != nullptr) {
            settings->reset();
        }
        while (c_.Step(s)) {
            StationHealth station;
            station.station = FromColumn(Text(s, 0));
            if (judged_at != nullptr) {
                *judged_at = Text(s, 1);
            }
            station.last_time = Text(s, 2);
            station.age_seconds = sqlite3_column_int64(s.get(), 3);
            station.spacing_seconds = sqlite3_column_int64(s.get(), 4);
            station.completeness = sqlite3_column_type(s.get(), 5) == SQLITE_NULL
                                       ? -1
                                       : sqlite3_column_double(s.get(), 5);
            station.silent = sqlite3_column_int(s.get(), 6) != 0;
            station.flat_values = ReadFlatValues(Text(s, 7));
            station.clock_ahead = sqlite3_column_int(s.get(), 8) != 0;
            station.clock_jump = sqlite3_column_int(s.get(), 9) != 0;
            if (settings != nullptr && sqlite3_column_type(s.get(), 10) != SQLITE_NULL) {
                if (!*settings) {
                    HealthSettings& judged = settings->emplace();
                    judged.silent_after = sqlite3_column_int64(s.get(), 10);
                    judged.flat_after = sqlite3_column_int64(s.get(), 11);
                    judged.flat_tolerance = sqlite3_column_double(s.get(), 12);
                    judged.ahead_margin = sqlite3_column_int64(s.get(), 14);
                    judged.logger_zone = Text(s, 15);
                }
                for (const int column : ReadFlatValues(Text(s, 13))) {
                    (*settings)->flat_exempt.emplace_back(station.station, column);
                }
            }
            stations.push_back(std::move(station));
        }
        return stations;
    }

  private:
    SqliteConnection& c_;
};

}  // namespace

std::unique_ptr<RunStore> OpenSqliteRuns(SqliteConnection& connection) {
    return std::make_unique<SqliteRuns>(connection);
}

std::unique_ptr<HealthStore> OpenSqliteHealth(SqliteConnection& connection) {
    return std::make_unique<SqliteHealth>(connection);
}

}  // namespace pelerin
