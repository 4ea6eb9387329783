/*
 * Reads stored readings back out of PostgreSQL. One private method builds the SELECT over timed
 * and untimed rows. It is wrapped either in an aggregate that finds the highest value column in
 * use, or in a cursor whose rows are decoded by column position, so the select list and the
 * decoding must change together. The lists of systems and of last readings are single queries
 * outside that path. All of it shares one borrowed connection, on which the export holds a
 * transaction open while it hands out rows.
 */
#include "store/PostgresConnection.h"

#include "store/ColumnText.h"
#include "store/StoreRooms.h"

namespace pelerin {

namespace {

class PostgresReadings final : public ReadingsStore {
  public:
    explicit PostgresReadings(PostgresConnection& connection) : c_(connection) {}

    int HighestValueColumn(const ReadingsQuery& query) override {
        std::string cases;
        // The highest column is tested first because CASE stops at its first match: with values in
        // columns 2 and 5 the answer is 5. An aggregate without GROUP BY gives one row even over
        // no readings, and ELSE then answers 0.
        for (int i = kValueColumns; i >= 1; --i) {
            cases +=
                " WHEN MAX(value" + std::to_string(i) + ") IS NOT NULL THEN " + std::to_string(i);
        }
        const Result result =
            ReadingsSelect("SELECT CASE" + cases + " ELSE 0 END FROM (", query, ") rows");
        return Pq().PQntuples(result.get()) > 0
                   ? NumberOf<int>(Pq().PQgetvalue(result.get(), 0, 0)).value_or(0)
                   : 0;
    }

    void ForEachReading(const ReadingsQuery& query,
                        const std::function<void(const Reading&)>& take) override {
        // A cursor keeps a long export from being held in memory at once.
        c_.Command("BEGIN");
        try {
            // The cursor lives no longer than its transaction, so BEGIN must come first. Untimed
            // readings have a NULL raw_time and so lead their station's rows.
            ReadingsSelect("DECLARE readings_out NO SCROLL CURSOR FOR ", query,
                           " ORDER BY station, raw_time NULLS FIRST, sequence");
            for (;;) {
                const Result result = c_.Query("FETCH 10000 FROM readings_out", {});
                const int count = Pq().PQntuples(result.get());
                for (int row = 0; row < count; ++row) {
                    take(ReadingOf(result.get(), row));
                }
                // An empty batch ends the loop: 25000 rows take four fetches, of 10000, 10000,
                // 5000 and 0.
                if (count == 0) {
                    break;
                }
            }
            c_.Command("COMMIT");
        } catch (...) {
            // Reached also when take throws; the rollback ends the transaction and the cursor with
            // it.
            c_.Rollback();
            throw;
        }
    }

    std::vector<std::string> Systems() override {
        const Result result =
            c_.Query("SELECT DISTINCT system FROM pelerin_directories ORDER BY system", {});
        std::vector<std::string> systems;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            systems.emplace_back(Pq().PQgetvalue(result.get(), row, 0));
        }
        return systems;
    }

    std::vector<LastReading> LastReadings(const std::string& system) override {
        // Gives one row a station, the highest n at its latest time; rows without a time are not
        // looked at.
        const Result result = c_.Query(LastReadingsQuery(kPostgresTypes), {NameColumn(system)});
        std::vector<LastReading> last;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            last.push_back({FromColumn(Pq().PQgetvalue(result.get(), row, 0)),
                            Pq().PQgetvalue(result.get(), row, 1),
                            Pq().PQgetvalue(result.get(), row, 2)});
        }
        return last;
    }

  private:
    // The rows of the query with station, time as text, sequence, the values as stored, status
    // and the time as the server keeps it, between `before` and `after`. The tables are read,
    // not the view, whose every row makes its line.
    Result ReadingsSelect(const std::string& before, const ReadingsQuery& query,
                          const std::string& after) {
        std::vector<std::string> params = {NameColumn(query.system)};
        std::string where = " WHERE g.system = $1";
        if (!query.station.empty()) {
            params.push_back(ToColumn(query.station));
            where += " AND g.station = $2";
        }
        // The bounds go into a copy, because the untimed table has no time column to compare.
        std::string timed_where = where;
        const auto bound = [&](const std::string& condition, const std::string& value) {
            if (!value.empty()) {
                params.push_back(value);
                // A parameter's number is its place after the push: query.before becomes $2 when
                // station and from are both empty, $4 when both are given.
                timed_where += condition + std::to_string(params.size()) + "::timestamp";
            }
        };
        bound(" AND l.time >= $", query.from);
        bound(" AND l.time < $", query.before);
        std::string values;
        for (int i = 1; i <= kValueColumns; ++i) {
            values += ", value" + std::to_string(i);
        }
        std::string sql = before +
                          "SELECT g.station, to_char(l.time, 'YYYY-MM-DD HH24:MI:SS') AS time, "
                          "l.sequence" +
                          values +
                          ", l.status, l.time AS raw_time FROM pelerin_groups g JOIN "
                          "pelerin_readings l ON l.group_id = g.id" +
                          timed_where;
        // A row without a time lies in no range, so these rows join in only when neither bound is
        // set. This half reuses $1 and $2 and must list its columns in the same order as the
        // first.
        if (query.from.empty() && query.before.empty()) {
            sql += " UNION ALL SELECT g.station, '', u.sequence" + values +
                   ", u.status, NULL FROM pelerin_groups g JOIN pelerin_untimed u ON u.group_id = "
                   "g.id" +
                   where;
        }
        return c_.Query(sql + after, params);
    }

    static Reading ReadingOf(const PGresult* result, int row) {
        // PQgetvalue gives an empty string for NULL too, so absent fields must be told apart here
        // before they are read as numbers.
        const auto null = [&](int column) { return Pq().PQgetisnull(result, row, column) != 0; };
        const auto value = [&](int column) { return Pq().PQgetvalue(result, row, column); };
        Reading reading;
        reading.station = FromColumn(value(0));
        reading.time = value(1);
        if (!null(2)) {
            reading.sequence = NumberOf<int>(value(2));
        }
        for (int i = 0; i < kValueColumns; ++i) {
            if (!null(3 + i)) {
                // The tables hold each value as a packed whole number, laid out as ValueSql reads
                // it: 3940 has the digits 123 (3940 >> 5) and one decimal place, thus 12.3.
                reading.values[i] = ValueNumber(NumberOf<StoredValue>(value(3 + i)).value_or(0));
            }
        }
        if (!null(3 + kValueColumns)) {
            reading.status = NumberOf<int>(value(3 + kValueColumns));
        }
        return reading;
    }
    PostgresConnection& c_;
};

}  // namespace

std::unique_ptr<ReadingsStore> OpenReadings(PostgresConnection& connection) {
    return std::make_unique<PostgresReadings>(connection);
}

}  // namespace pelerin
