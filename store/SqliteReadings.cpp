/*
 * Answers questions about the stored readings: which value columns are in use, the readings of a
 * query in order, the systems and the last readings. The first two wrap the same inner SELECT,
 * built by PrepareQuery from the query's station and time bounds, so they cover the same rows.
 * Statements are prepared anew for each call and finalized when it ends.
 */
#include "store/SqliteConnection.h"

#include <sqlite3.h>

#include "store/ColumnText.h"
#include "store/StoreRooms.h"

namespace pelerin {

namespace {

class SqliteReadings final : public ReadingsStore {
  public:
    explicit SqliteReadings(SqliteConnection& connection) : c_(connection) {}

    // The cases run from the highest column down and the first that holds wins: if value3 is the
    // last column with a number in any row, the answer is 3, even where value2 is empty
    // throughout. Without rows every MAX is NULL and the answer is 0.
    int HighestValueColumn(const ReadingsQuery& query) override {
        std::string cases;
        for (int i = kValueColumns; i >= 1; --i) {
            cases +=
                " WHEN MAX(value" + std::to_string(i) + ") IS NOT NULL THEN " + std::to_string(i);
        }
        Statement s = PrepareQuery("SELECT CASE" + cases + " ELSE 0 END FROM (", query, ")");
        return c_.Step(s) ? sqlite3_column_int(s.get(), 0) : 0;
    }

    // Rows are handed over one at a time as SQLite steps, so a long history is never held in
    // memory here. Within a station, those without a time come first.
    void ForEachReading(const ReadingsQuery& query,
                        const std::function<void(const Reading&)>& take) override {
        Statement s = PrepareQuery("", query, " ORDER BY station, time NULLS FIRST, sequence");
        while (c_.Step(s)) {
            Reading reading;
            reading.station = FromColumn(Text(s, 0));
            reading.time = Text(s, 1);
            reading.sequence = Int(s, 2);
            for (int i = 0; i < kValueColumns; ++i) {
                // A NULL leaves the reading's value unset rather than 0. The values start at
                // column 3, after station, time and sequence, and the status follows the last of
                // them.
                if (sqlite3_column_type(s.get(), 3 + i) != SQLITE_NULL) {
                    // As a column of reals gives it: no minus before zero.
                    reading.values[i] = ValueNumber(sqlite3_column_int(s.get(), 3 + i)) + 0.0;
                }
            }
            reading.status = Int(s, 3 + kValueColumns);
            take(reading);
        }
    }

    std::vector<std::string> Systems() override {
        Statement s = c_.Prepare("SELECT DISTINCT system FROM pelerin_directories ORDER BY system");
        std::vector<std::string> systems;
        while (c_.Step(s)) {
            systems.push_back(Text(s, 0));
        }
        return systems;
    }

    std::vector<LastReading> LastReadings(const std::string& system) override {
        Statement s = c_.Prepare(LastReadingsQuery(kSqliteTypes));
        c_.BindName(s, 1, system);
        std::vector<LastReading> last;
        while (c_.Step(s)) {
            last.push_back({FromColumn(Text(s, 0)), Text(s, 1), Text(s, 2)});
        }
        return last;
    }

  private:
    // The rows of the query with station, time, sequence, the values as stored and status,
    // between `before` and `after`. The tables are read where the view would render every line
    // of the rows it passes.
    Statement PrepareQuery(const std::string& before, const ReadingsQuery& query,
                           const std::string& after) {
        // Numbered parameters keep their meaning whichever conditions are left out: ?2 is the
        // station, ?3 and ?4 the time bounds. The range takes in `from` and leaves out `before`.
        std::string values;
        for (int i = 1; i <= kValueColumns; ++i) {
            values += ", value" + std::to_string(i);
        }
        std::string groups = "FROM pelerin_groups g JOIN ";
        std::string where = " ON {}.group_id = g.id WHERE g.system = ?1";
        if (!query.station.empty()) {
            where += " AND g.station = ?2";
        }
        std::string timed_where = where;
        if (!query.from.empty()) {
            timed_where += " AND l.time >= ?3";
        }
        if (!query.before.empty()) {
            timed_where += " AND l.time < ?4";
        }
        // Puts the table's alias into its own copy of the condition, so that "{}.group_id" becomes
        // "l.group_id" for readings and "u.group_id" for untimed rows.
        const auto on = [](std::string text, const char* table) {
            return text.replace(text.find("{}"), 2, table);
        };
        std::string sql = before + "SELECT g.station, l.time, l.sequence" + values + ", l.status " +
                          groups + "pelerin_readings l" + on(timed_where, "l");
        // A row without a time lies in no range, so the untimed rows join in only when neither
        // bound is given. Their NULL stands where the readings have a time, as both halves need
        // the same columns.
        if (query.from.empty() && query.before.empty()) {
            sql += " UNION ALL SELECT g.station, NULL, u.sequence" + values + ", u.status " +
                   groups + "pelerin_untimed u" + on(where, "u");
        }
        Statement s = c_.Prepare(sql + after);
        c_.BindName(s, 1, query.system);
        c_.BindColumn(s, 2, query.station);
        c_.BindText(s, 3, query.from);
        c_.BindText(s, 4, query.before);
        return s;
    }

    SqliteConnection& c_;
};

}  // namespace

std::unique_ptr<ReadingsStore> OpenReadings(SqliteConnection& connection) {
    return std::make_unique<SqliteReadings>(connection);
}

}  // namespace pelerin
