/*
 * Writes and reads two tables through an SQLite connection: the run history and the stations'
 * health as last judged. Both classes borrow the connection, which must outlive them, and begin no
 * transaction of their own, so a caller brackets the writes with Begin and Commit. Writing binds
 * values by position here, while the query texts and the decoding of rows come from functions that
 * serve both engines, RunsQuery with RunOf and HealthQuery with HealthOf.
 */
#include "store/SqliteConnection.h"

#include <sqlite3.h>

#include <utility>

#include "store/ColumnText.h"
#include "store/StoreRooms.h"
#include "store/WatchRows.h"

namespace pelerin {

namespace {

class SqliteRuns final : public RunStore {
  public:
    explicit SqliteRuns(SqliteConnection& connection) : c_(connection) {}

    void AddRun(const RunRecord& run) override {
        Statement s = c_.Prepare(std::string("INSERT INTO pelerin_runs (") + kRunColumns +
                                 ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        c_.BindName(s, 1, run.system);
        c_.BindText(s, 2, run.data_number);
        // Entry i goes to parameter 3 + i: `started` (0) to 3, `period_seconds` (12) to 15. Entry
        // 3 only holds the place of parameter 6, the text `last_line`, which is bound after the
        // loop. A new column has to keep this in step with kRunColumns, the question marks and the
        // loop's bound.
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
        Statement s = c_.Prepare(RunsQuery(kSqliteTypes));
        c_.BindName(s, 1, system);
        sqlite3_bind_int(s.get(), 2, limit);
        std::vector<RunRecord> runs;
        // Made once, before the first Step: it reads whatever result the statement stands on, so
        // each Step changes what RunOf sees.
        const SqliteRow row(s);
        while (c_.Step(s)) {
            runs.push_back(RunOf(row));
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
        // Deleting first also drops stations that this run no longer judges; with empty `stations`
        // the system is left without rows. The transaction keeps the earlier rows if an insert
        // fails.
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
            // One statement serves all stations, and a reset in SQLite leaves bindings in place.
            // Without the explicit null, a station with no last time could be stored with that of
            // the station before it.
            if (station.last_time.empty()) {
                sqlite3_bind_null(s.get(), 4);
            } else {
                c_.BindText(s, 4, station.last_time);
            }
            sqlite3_bind_int64(s.get(), 5, station.age_seconds);
            sqlite3_bind_int64(s.get(), 6, station.spacing_seconds);
            // A negative completeness means there is none. It is stored as NULL, which HealthOf
            // turns back into -1.
            if (station.completeness < 0) {
                sqlite3_bind_null(s.get(), 7);
            } else {
                sqlite3_bind_double(s.get(), 7, station.completeness);
            }
            sqlite3_bind_int(s.get(), 8, station.silent ? 1 : 0);
            c_.BindText(s, 9, FlatValuesText(station.flat_values));
            sqlite3_bind_int(s.get(), 10, station.clock_ahead ? 1 : 0);
            sqlite3_bind_int(s.get(), 11, station.clock_jump ? 1 : 0);
            // The settings are repeated on every row, except that parameter 15 holds only the
            // exempt columns of this row's station. Exemptions of a station that is not in
            // `stations` are therefore not stored.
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
        Statement s = c_.Prepare(HealthQuery(kSqliteTypes));
        c_.BindName(s, 1, system);
        std::vector<StationHealth> stations;
        // HealthOf takes the settings from a row only while this is empty, and appends exemptions
        // to what is there. Settings left from an earlier call would hide the stored ones.
        if (settings != nullptr) {
            settings->reset();
        }
        const SqliteRow row(s);
        while (c_.Step(s)) {
            stations.push_back(HealthOf(row, judged_at, settings));
        }
        return stations;
    }

  private:
    SqliteConnection& c_;
};

}  // namespace

std::unique_ptr<RunStore> OpenRuns(SqliteConnection& connection) {
    return std::make_unique<SqliteRuns>(connection);
}

std::unique_ptr<HealthStore> OpenHealth(SqliteConnection& connection) {
    return std::make_unique<SqliteHealth>(connection);
}

}  // namespace pelerin
