/*
 * Keeps the directories, files, groups and lines of a system in PostgreSQL tables, behind the
 * MirrorStore interface. Small records go through parameterised queries, while lines are written
 * with COPY in its binary format, built byte by byte by the Append helpers. Lines with a time and
 * lines without one live in two tables: adding, reading and removing each treat both, and an empty
 * time marks the second kind. New lines get their numbers from what the group already holds before
 * the copy starts. Nothing here begins or commits a transaction; that is left to the caller,
 * through the shared connection.
 */
#include "store/PostgresConnection.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/Clock.h"
#include "store/ColumnText.h"
#include "store/RowNumbers.h"
#include "store/StoreRooms.h"

namespace pelerin {

namespace {

// COPY sends this many rows at a time, so no single statement outlasts its time-out.
constexpr size_t kCopyBatch = 50000;
// Bounds the array parameters of one DELETE: 25000 rows go in three rounds of 10000, 10000 and
// 5000.
constexpr size_t kRemoveBatch = 10000;

// COPY's binary format: the server reads the numbers and times as they are, without
// parsing a text of each.
const char kCopyHeader[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
// Six leading columns (group_id, time, n, sequence, form, status), the values, then line. The sum
// must match the column list of the COPY in AddLines, as the server refuses a row with another
// field count.
constexpr int16_t kReadingFields = 6 + kValueColumns + 1;
// Four leading columns here, because pelerin_untimed has neither time nor form.
constexpr int16_t kUntimedFields = 4 + kValueColumns + 1;

// Writes the highest byte first, the order COPY's binary format demands whatever the machine's own
// order is. An int32_t of 4 becomes the bytes 00 00 00 04, an int16_t of -1 becomes FF FF.
template <typename Int>
void AppendBigEndian(std::string& out, Int value) {
    using Unsigned = std::make_unsigned_t<Int>;
    // Shifting the unsigned pattern keeps the sign of a negative number out of the arithmetic.
    const auto bits = static_cast<Unsigned>(value);
    for (int shift = 8 * (static_cast<int>(sizeof(Int)) - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>((bits >> shift) & 0xFF);
    }
}

// A field is a four-byte length followed by its bytes. Length -1 means null, and no bytes may
// follow it.
void AppendNull(std::string& out) {
    AppendBigEndian<int32_t>(out, -1);
}

// For integer columns: the server checks the length against the column's type, so 4 cannot be
// written for a smallint.
void AppendInt(std::string& out, const std::optional<int>& value) {
    if (value) {
        AppendBigEndian<int32_t>(out, 4);
        AppendBigEndian<int32_t>(out, *value);
    } else {
        AppendNull(out);
    }
}

// For smallint columns. The cast keeps just the low 16 bits, so a value must lie within -32768 to
// 32767 to arrive unchanged.
void AppendSmall(std::string& out, const std::optional<int>& value) {
    if (value) {
        AppendBigEndian<int32_t>(out, 2);
        AppendBigEndian<int16_t>(out, static_cast<int16_t>(*value));
    } else {
        AppendNull(out);
    }
}

// The length counts bytes, not characters. The text is neither quoted nor escaped, since the
// binary format has no separators to protect.
void AppendText(std::string& out, std::string_view text) {
    AppendBigEndian<int32_t>(out, static_cast<int32_t>(text.size()));
    out.append(text.data(), text.size());
}

// "YYYY-MM-DD HH:MM:SS" as the server keeps a timestamp: microseconds from 2000.
int64_t TimestampOf(std::string_view time) {
    // Reads digits at fixed positions without checking them, so the text must have the full 19
    // characters of the form above.
    const auto number = [&time](size_t at, size_t digits) {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            value = value * 10 + (time[i] - '0');
        }
        return value;
    };
    // Subtracting the same function's value for 2000 cancels whatever starting point WallSeconds
    // counts from. "2000-01-01 00:01:00" is 60 seconds later and gives 60000000.
    static const int64_t k2000 = WallSeconds({2000, 1, 1, 0, 0, 0});
    const DateTime t{number(0, 4),  number(5, 2),  number(8, 2),
                     number(11, 2), number(14, 2), number(17, 2)};
    return (WallSeconds(t) - k2000) * 1000000;
}

// Borrows the connection, which must outlive the object. A failed statement leaves these methods
// as the StoreError the connection throws, so the caller has to roll back.
class PostgresMirror final : public MirrorStore {
  public:
    explicit PostgresMirror(PostgresConnection& connection) : c_(connection) {}

    // The paths come in no promised order, as the query does not sort.
    std::vector<std::string> Directories(const std::string& system) override {
        const Result result = c_.Query("SELECT path FROM pelerin_directories WHERE system = $1",
                                       {NameColumn(system)});
        std::vector<std::string> paths;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            paths.emplace_back(Pq().PQgetvalue(result.get(), row, 0));
        }
        return paths;
    }

    void AddDirectory(const std::string& system, const std::string& path) override {
        c_.Query("INSERT INTO pelerin_directories (system, path) VALUES ($1, $2)",
                 {NameColumn(system), NameColumn(path)});
    }

    std::vector<StoredFile> Files(const std::string& system) override {
        const Result result = c_.Query(
            "SELECT id, directory, name, station, size, mtime_ns, inode, digest, "
            "december_before, years_digest FROM pelerin_files WHERE system = $1",
            {NameColumn(system)});
        std::vector<StoredFile> files;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            // The pointers belong to `result` and are valid while it lives, so each text is
            // converted or copied into the StoredFile within the loop.
            const auto value = [&](int column) {
                return Pq().PQgetvalue(result.get(), row, column);
            };
            StoredFile file;
            file.id = NumberOf<int64_t>(value(0)).value_or(0);
            file.directory = value(1);
            // Taken as it is because it is written with NameColumn, whereas name and station are
            // written with ToColumn and need FromColumn to undo it.
            file.name = FromColumn(value(2));
            file.station = FromColumn(value(3));
            // A number that cannot be read becomes -1, which is no possible file size.
            file.stamp = {NumberOf<int64_t>(value(4)).value_or(-1),
                          NumberOf<int64_t>(value(5)).value_or(-1),
                          NumberOf<int64_t>(value(6)).value_or(-1)};
            // The digest is unsigned but its column is a signed bigint, so the same 64 bits are
            // cast both ways: a digest with all bits set is stored as -1 and comes back whole.
            file.digest = static_cast<uint64_t>(NumberOf<int64_t>(value(7)).value_or(0));
            file.december_before = std::string(value(8)) != "0";
            // PQgetvalue gives an empty text for null, so null has to be asked for separately. It
            // leaves years_digest unset, which differs from a stored digest of 0.
            if (Pq().PQgetisnull(result.get(), row, 9) == 0) {
                file.years_digest = static_cast<uint64_t>(NumberOf<int64_t>(value(9)).value_or(0));
            }
            files.push_back(std::move(file));
        }
        return files;
    }

    int64_t AddFile(const std::string& system, const StoredFile& file) override {
        std::vector<std::string> params = {NameColumn(system), NameColumn(file.directory),
                                           ToColumn(file.name), ToColumn(file.station)};
        // Appends the six state values after the four that name the file, so they become $5 to
        // $10.
        AppendFileState(params, file);
        const Result result = c_.Query(
            "INSERT INTO pelerin_files (system, directory, name, station, size, mtime_ns, inode, "
            "digest, december_before, years_digest) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
            "$10) RETURNING id",
            params);
        return NumberOf<int64_t>(Pq().PQgetvalue(result.get(), 0, 0)).value_or(0);
    }

    // Changes the state alone, never the system, directory, name or station. The state comes first
    // here, as $1 to $6, which makes the id $7.
    void UpdateFile(const StoredFile& file) override {
        std::vector<std::string> params;
        AppendFileState(params, file);
        params.push_back(std::to_string(file.id));
        c_.Query(
            "UPDATE pelerin_files SET size = $1, mtime_ns = $2, inode = $3, digest = $4, "
            "december_before = $5, years_digest = $6 WHERE id = $7",
            params);
    }

    void RemoveFile(int64_t id) override {
        c_.Query("DELETE FROM pelerin_files WHERE id = $1", {std::to_string(id)});
    }

    // Finds the group or creates it. Between the SELECT and the INSERT another writer could add
    // the same group; the per-system lock taken by the connection's Begin keeps such a writer
    // waiting.
    int64_t Group(const std::string& system, const std::string& directory,
                  const std::string& station) override {
        const std::vector<std::string> key = {NameColumn(system), NameColumn(directory),
                                              ToColumn(station)};
        const Result found = c_.Query(
            "SELECT id FROM pelerin_groups WHERE system = $1 AND directory = $2 AND station = $3",
            key);
        if (Pq().PQntuples(found.get()) > 0) {
            return NumberOf<int64_t>(Pq().PQgetvalue(found.get(), 0, 0)).value_or(0);
        }
        const Result added = c_.Query(
            "INSERT INTO pelerin_groups (system, directory, station) VALUES ($1, $2, $3) "
            "RETURNING id",
            key);
        return NumberOf<int64_t>(Pq().PQgetvalue(added.get(), 0, 0)).value_or(0);
    }

    // Returns both kinds of line in one unsorted list. LineSql builds the text of a timed line
    // from the columns of the reading and its group, hence the join; an untimed line has its text
    // stored and gets '' as its time, by which RemoveLines recognises it.
    std::vector<StoredLine> Lines(int64_t group_id) override {
        const Result result = c_.Query(
            "SELECT to_char(l.time, 'YYYY-MM-DD HH24:MI:SS'), l.n, " +
                LineSql(kPostgresTypes, "l", "g") +
                " FROM pelerin_readings l JOIN pelerin_groups g ON g.id = l.group_id WHERE "
                "l.group_id = $1 UNION ALL SELECT '', n, line FROM pelerin_untimed WHERE "
                "group_id = $1",
            {std::to_string(group_id)});
        std::vector<StoredLine> lines;
        lines.reserve(static_cast<size_t>(Pq().PQntuples(result.get())));
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            lines.push_back({Pq().PQgetvalue(result.get(), row, 0),
                             NumberOf<int32_t>(Pq().PQgetvalue(result.get(), row, 1)).value_or(0),
                             Pq().PQgetvalue(result.get(), row, 2)});
        }
        return lines;
    }

    void AddLines(int64_t group_id, const std::vector<LineRow>& rows) override {
        if (rows.empty()) {
            return;
        }
        // Must come before the first COPY, because the connection takes no other query while a
        // copy is open. The numbers are made once for all rows and indexed by position in `rows`,
        // so both copies below can share them.
        const std::vector<int32_t> numbers = NumberRows(rows, StoredNumbersOf(group_id, rows));
        Copy(
            "COPY pelerin_readings (group_id, time, n, sequence, form, status, value1, value2, "
            "value3, value4, value5, value6, value7, value8, line) FROM STDIN (FORMAT binary)",
            group_id, rows, numbers, TimedInKeyOrder(rows));
        // Collects positions rather than rows, so that `numbers` still lines up.
        std::vector<size_t> untimed;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].timed) {
                untimed.push_back(i);
            }
        }
        Copy(
            "COPY pelerin_untimed (group_id, n, sequence, status, value1, value2, value3, "
            "value4, value5, value6, value7, value8, line) FROM STDIN (FORMAT binary)",
            group_id, rows, numbers, untimed);
    }

    // Rows are identified by group, time and number, or by group and number when the time is
    // empty. An empty list runs no statement.
    void RemoveLines(int64_t group_id, const std::vector<StoredLine>& rows) override {
        for (size_t first = 0; first < rows.size(); first += kRemoveBatch) {
            std::string times = "{";
            std::string numbers = "{";
            std::string untimed = "{";
            const size_t end = std::min(rows.size(), first + kRemoveBatch);
            for (size_t i = first; i < end; ++i) {
                if (rows[i].time.empty()) {
                    // The size is above 1 once something follows the opening brace, and then a
                    // comma is due. Untimed rows 3 and 7 give {3,7}.
                    untimed += (untimed.size() > 1 ? "," : "") + std::to_string(rows[i].n);
                } else {
                    times += (times.size() > 1 ? ",\"" : "\"") + rows[i].time + "\"";
                    numbers += (numbers.size() > 1 ? "," : "") + std::to_string(rows[i].n);
                }
            }
            const std::string group = std::to_string(group_id);
            // unnest pairs the first time with the first number and so on, so both arrays must
            // grow together. A batch without timed rows sends {} and removes nothing here.
            c_.Query(
                "DELETE FROM pelerin_readings r USING unnest($2::timestamp[], $3::integer[]) AS "
                "k(time, n) WHERE r.group_id = $1 AND r.time = k.time AND r.n = k.n",
                {group, times + "}", numbers + "}"});
            c_.Query("DELETE FROM pelerin_untimed WHERE group_id = $1 AND n = ANY($2::integer[])",
                     {group, untimed + "}"});
        }
    }

  private:
    // COPY of the rows `which`, in batches.
    void Copy(const char* sql, int64_t group_id, const std::vector<LineRow>& rows,
              const std::vector<int32_t>& numbers, const std::vector<size_t>& which) {
        std::string data;
        for (size_t k = 0; k < which.size(); ++k) {
            // Opens a new COPY at each multiple of the batch size, after closing the one before.
            // With 120000 rows that is at k = 0, 50000 and 100000, and the last is closed after
            // the loop.
            if (k % kCopyBatch == 0) {
                if (k > 0) {
                    EndCopy(data);
                }
                c_.Command(sql, PGRES_COPY_IN);
                // Every COPY needs its own header. The length is given because the header contains
                // zero bytes; the minus one drops the literal's terminator.
                data.assign(kCopyHeader, sizeof kCopyHeader - 1);
            }
            AppendCopyRow(data, group_id, numbers[which[k]], rows[which[k]]);
            // Sends about a mebibyte at a time. PutCopyData empties the buffer, so memory stays
            // bounded however long the batch is.
            if (data.size() > (1U << 20)) {
                c_.PutCopyData(data);
            }
        }
        // With no rows no COPY was opened, so there is none to end.
        if (!which.empty()) {
            EndCopy(data);
        }
    }

    void EndCopy(std::string& data) {
        // A field count of -1 is the format's trailer, standing where the next row would begin.
        AppendBigEndian<int16_t>(data, -1);
        c_.EndCopy(data);
    }

    // Writes the fields in the order of the column lists in AddLines. A changed column has to
    // change there, here and in the field counts together.
    static void AppendCopyRow(std::string& data, int64_t group_id, int32_t n, const LineRow& row) {
        AppendBigEndian<int16_t>(data, row.timed ? kReadingFields : kUntimedFields);
        AppendBigEndian<int32_t>(data, 8);
        AppendBigEndian<int64_t>(data, group_id);
        if (row.timed) {
            AppendBigEndian<int32_t>(data, 8);
            AppendBigEndian<int64_t>(data, TimestampOf(row.Time()));
        }
        AppendInt(data, n);
        AppendSmall(data, row.sequence);
        if (row.timed) {
            // A row kept whole is stored with form 0, its text going into the line column.
            AppendSmall(data, row.whole ? 0 : row.form);
        }
        AppendSmall(data, row.status);
        for (const auto& value : row.values) {
            AppendInt(data, value);
        }
        // The line column stays null for a timed row that its other columns can rebuild; Lines
        // relies on LineSql for that. Whole and untimed rows carry their text.
        if (row.timed && !row.whole) {
            AppendNull(data);
        } else {
            std::string scratch;
            AppendText(data, RowText(row, scratch));
        }
    }

    // The highest n the group holds for the times of `rows`, and for rows without a time.
    StoredNumbers StoredNumbersOf(int64_t group_id, const std::vector<LineRow>& rows) {
        StoredNumbers stored;
        const TimeSpan span = TimeSpanOf(rows);
        const std::string group = std::to_string(group_id);
        // An empty first time means there is no timed row to number, and the query is skipped.
        if (!span.first.empty()) {
            // The range may also return times that `rows` does not contain. The time is formatted
            // as in the rows' own text, so that the two can be compared as strings.
            const Result result = c_.Query(
                "SELECT to_char(time, 'YYYY-MM-DD HH24:MI:SS'), MAX(n) FROM pelerin_readings "
                "WHERE group_id = $1 AND time BETWEEN $2::timestamp AND $3::timestamp GROUP "
                "BY time",
                {group, std::string(span.first), std::string(span.last)});
            for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
                stored.highest.emplace(
                    Pq().PQgetvalue(result.get(), row, 0),
                    NumberOf<int32_t>(Pq().PQgetvalue(result.get(), row, 1)).value_or(0));
            }
        }
        if (std::any_of(rows.begin(), rows.end(), [](const LineRow& row) { return !row.timed; })) {
            // MAX over no rows is null; COALESCE turns it into -1, which keeps an empty group
            // apart from one whose highest number is 0.
            const Result result = c_.Query(
                "SELECT COALESCE(MAX(n), -1) FROM pelerin_untimed WHERE group_id = $1", {group});
            stored.highest_untimed =
                NumberOf<int32_t>(Pq().PQgetvalue(result.get(), 0, 0)).value_or(-1);
        }
        return stored;
    }

    // Shared by AddFile and UpdateFile, whose statements both list these six columns in this
    // order: size, mtime_ns, inode, digest, december_before, years_digest.
    static void AppendFileState(std::vector<std::string>& params, const StoredFile& file) {
        params.push_back(std::to_string(file.stamp.size));
        params.push_back(std::to_string(file.stamp.mtime_ns));
        params.push_back(std::to_string(file.stamp.inode));
        params.push_back(std::to_string(static_cast<int64_t>(file.digest)));
        params.push_back(file.december_before ? "1" : "0");
        // Every state the mirror saves has dated its file's lines.
        params.push_back(std::to_string(static_cast<int64_t>(file.years_digest.value_or(0))));
    }
    PostgresConnection& c_;
};

}  // namespace

// The caller owns the mirror but must keep the connection alive for as long as it is used.
std::unique_ptr<MirrorStore> OpenMirror(PostgresConnection& connection) {
    return std::make_unique<PostgresMirror>(connection);
}

}  // namespace pelerin
