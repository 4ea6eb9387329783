/*
 * Keeps the stations' files, lines, runs and health in a PostgreSQL database, reached through
 * libpq over one connection. OpenPostgresStore builds the store; its constructor connects, sets
 * the session's time-outs and brings the schema up to date before any caller can use it. SQL then
 * goes through Command, for fixed text, or Query, for text with parameters, and Check turns a
 * refusal into a StoreError with the passwords masked. Rows of lines take another way in: AddLines
 * packs them into COPY's binary format. The mirror's writing methods open no transaction
 * themselves, so a caller puts them between Begin and Commit, and calls Rollback when one throws.
 * ForEachReading and MakeSchema run transactions of their own.
 */
#include "store/PostgresStore.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/FaultPoint.h"
#include "store/ColumnText.h"
#include "store/LibPq.h"
#include "store/Schema.h"
#include "store/Secrets.h"
#include "store/StoreError.h"

namespace pelerin {

namespace {

// Both halves of the advisory locks: the schema's, and each system's by the hash of its name.
constexpr const char* kLockClass = "7261";
// COPY sends this many rows at a time, so no single statement outlasts its time-out.
constexpr size_t kCopyBatch = 50000;
// RemoveLines puts at most this many ids into the array of one DELETE, which bounds both the text
// sent and the time one statement takes.
constexpr size_t kRemoveBatch = 10000;
// No statement of the mirror leaves its transaction idle for long: it reads a file between
// two statements at most.
constexpr int kIdleInTransactionMs = 60000;
// The server's code for a missing privilege.
constexpr const char* kInsufficientPrivilege = "42501";

// libpq wants PQfinish even for a connection that failed to open. Because the handle sits in a
// unique_ptr, it is also closed when the constructor throws.
struct ConnectionCloser {
    void operator()(PGconn* connection) const { Pq().PQfinish(connection); }
};
// Frees a result with its last use. Pointers from PQgetvalue point into the result, so text must
// be copied out before the Result goes out of scope.
struct ResultClearer {
    void operator()(PGresult* result) const { Pq().PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

// libpq's messages run over several lines; one line reads better on standard error.
std::string OneLine(const char* message) {
    // A run of blanks becomes one space, and blanks at either end go: "ERROR:  no\n\tway\n"
    // becomes "ERROR: no way". A null message gives an empty text.
    std::string text;
    for (const char* c = message == nullptr ? "" : message; *c != '\0'; ++c) {
        const bool blank = *c == '\n' || *c == '\t' || *c == ' ';
        if (!blank) {
            text += *c;
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// Notices ("relation already exists, skipping") are for a person at psql, not for a run.
void IgnoreNotice(void*, const char*) {}

// COPY's binary format: the server reads the numbers and times as they are, without
// parsing a text of each.
const char kCopyHeader[] = "PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0";
// Group, time and sequence, then the value columns, then status and line: 13 with the eight value
// columns that AddLines names in its COPY. Each row states this count, and the server refuses a
// row whose count differs from the column list.
constexpr int16_t kCopyFields = 3 + kValueColumns + 2;

// COPY's binary format wants the highest byte first, whatever the order of the machine. The shift
// starts at the top byte: for an int16_t of 13 it runs 8, 0 and appends 00 0D. Going through the
// unsigned type gives negative numbers their two's complement bytes, so -1 as int32_t is FF FF FF
// FF.
template <typename Int>
void AppendBigEndian(std::string& out, Int value) {
    using Unsigned = std::make_unsigned_t<Int>;
    const auto bits = static_cast<Unsigned>(value);
    for (int shift = 8 * (static_cast<int>(sizeof(Int)) - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>((bits >> shift) & 0xFF);
    }
}

// A field is its length in bytes and then its bytes; the length -1, with nothing after it, stands
// for NULL.
void AppendNull(std::string& out) {
    AppendBigEndian<int32_t>(out, -1);
}

// The 4 is the field's length. The server checks it against the column's type, so this fits
// four-byte INTEGER columns only; a BIGINT needs a length of 8, as AppendCopyRow writes for the
// group.
void AppendInt(std::string& out, const std::optional<int>& value) {
    if (value) {
        AppendBigEndian<int32_t>(out, 4);
        AppendBigEndian<int32_t>(out, *value);
    } else {
        AppendNull(out);
    }
}

// "YYYY-MM-DD HH:MM:SS" as the server keeps a timestamp: microseconds from 2000.
int64_t TimestampOf(const std::string& time) {
    // Takes the characters at fixed places without checking them, so the caller must pass the full
    // 19-character form. AppendCopyRow keeps the empty time away from here by writing NULL for it.
    const auto number = [&time](size_t at, size_t digits) {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            value = value * 10 + (time[i] - '0');
        }
        return value;
    };
    // Worked out once. Both times go through WallSeconds, so only their distance counts:
    // "2000-01-02 00:00:00" is 86400 seconds after this one and gives 86400000000. Times before
    // 2000 come out negative, as the server expects.
    static const int64_t k2000 = WallSeconds({2000, 1, 1, 0, 0, 0});
    const DateTime t{number(0, 4),  number(5, 2),  number(8, 2),
                     number(11, 2), number(14, 2), number(17, 2)};
    return (WallSeconds(t) - k2000) * 1000000;
}

// No value for empty text, for text that does not begin with a number, or for one too large for
// Int. PQgetvalue gives empty text for NULL, so a NULL column also ends here as no value and the
// caller's value_or decides what it means.
template <typename Int>
std::optional<Int> NumberOf(const char* text) {
    Int value{};
    const char* end = text + std::char_traits<char>::length(text);
    if (std::from_chars(text, end, value).ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

// One connection serves the whole object, so its methods share one transaction state and one COPY
// state. libpq does not allow two threads to use a connection at the same time, and nothing here
// locks it.
class PostgresStore : public StationStore {
  public:
    PostgresStore(const std::string& conninfo, int connect_timeout_s, int statement_timeout_ms,
                  StoreAccess access)
        : name_(WithoutPassword(conninfo)), passwords_(PasswordTexts(conninfo)), access_(access) {
        const std::string timeout = std::to_string(connect_timeout_s);
        // Defaults first: what the connection string says overrides them. A network that
        // goes silent ends the wait as a time-out would.
        const char* keys[] = {
            "connect_timeout",  "application_name", "keepalives_idle", "keepalives_interval",
            "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
        const std::string user_timeout = std::to_string(statement_timeout_ms);
        const char* values[] = {timeout.c_str(),      "pelerin",        "10",   "5", "3",
                                user_timeout.c_str(), conninfo.c_str(), nullptr};
        // The last argument makes libpq take "dbname" apart as a connection string. Of a key given
        // twice the later one counts, which is why "dbname" must stay the last key. The strings
        // behind the c_str() pointers have to live until this call returns.
        connection_.reset(Pq().PQconnectdbParams(keys, values, 1));
        // The handle is null only when libpq had no memory for it. After any other failure it
        // exists and holds the message that Fail reads.
        if (!connection_ || Pq().PQstatus(connection_.get()) != CONNECTION_OK) {
            Fail("cannot connect");
        }
        Pq().PQsetNoticeProcessor(connection_.get(), IgnoreNotice, nullptr);
        Command("SET statement_timeout = " + std::to_string(statement_timeout_ms));
        Command("SET DateStyle = ISO");
        Command("SET client_encoding = UTF8");
        // The text files are the record and the next run mirrors again whatever a crash of the
        // server took back, so a commit need not wait for the server's log to reach its disk.
        Command("SET synchronous_commit = off");
        // A reading session has the server itself refuse writes. A writing one gets two more
        // limits; with a statement time-out of 60000 ms its lock time-out is 60000 / 4 * 3 = 45000
        // ms.
        if (access == StoreAccess::kRead) {
            Command("SET default_transaction_read_only = on");
        } else {
            // A collector that dies or hangs inside its transaction would hold its system's
            // lock until the server notices the connection gone; the server ends such a
            // session itself, and a run that waits for the lock gives up as it would on a
            // statement that takes too long.
            Command("SET idle_in_transaction_session_timeout = " +
                    std::to_string(kIdleInTransactionMs));
            // A quarter before the statement's own time-out, so that the message says what
            // the run waited for.
            Command("SET lock_timeout = " + std::to_string(statement_timeout_ms / 4 * 3));
        }
        // Comes last so that its statements, which may wait for another run's lock, already run
        // under the time-outs set above. It throws when the schema does not fit, so a store that
        // was constructed has the tables its methods name.
        LookAtSchema();
    }

    // The lock belongs to the transaction, and COMMIT or ROLLBACK releases it. Two systems whose
    // names share a hash merely wait for each other. If the wait fails, the exception leaves the
    // transaction open, and the caller has to call Rollback before the connection is of use again.
    void Begin(const std::string& system) override {
        Command("BEGIN");
        // A second writer of the same system waits here rather than interleaving its rows.
        Query("SELECT pg_advisory_xact_lock(" + std::string(kLockClass) + ", hashtext($1))",
              {ToColumn(system)});
    }
    void Commit() override { Command("COMMIT"); }
    // Meant for use while an exception is on its way, so it throws nothing and drops the server's
    // answer. On a broken connection there is nothing to send: the server rolls back by itself
    // when the session ends.
    void Rollback() noexcept override {
        if (Pq().PQstatus(connection_.get()) == CONNECTION_OK) {
            Pq().PQclear(Pq().PQexec(connection_.get(), "ROLLBACK"));
        }
    }

    std::vector<std::string> Directories(const std::string& system) override {
        const Result result =
            Query("SELECT path FROM pelerin_directories WHERE system = $1", {ToColumn(system)});
        std::vector<std::string> paths;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            paths.push_back(FromColumn(Pq().PQgetvalue(result.get(), row, 0)));
        }
        return paths;
    }

    void AddDirectory(const std::string& system, const std::string& path) override {
        Query("INSERT INTO pelerin_directories (system, path) VALUES ($1, $2)",
              {ToColumn(system), ToColumn(path)});
    }

    // The columns are read by their place in the SELECT, so a change to its list must be made to
    // the numbers below too.
    std::vector<StoredFile> Files(const std::string& system) override {
        const Result result = Query(
            "SELECT id, directory, name, station, size, mtime_ns, inode, digest, "
            "december_before, years_digest FROM pelerin_files WHERE system = $1",
            {ToColumn(system)});
        std::vector<StoredFile> files;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            const auto value = [&](int column) {
                return Pq().PQgetvalue(result.get(), row, column);
            };
            StoredFile file;
            file.id = NumberOf<int64_t>(value(0)).value_or(0);
            file.directory = FromColumn(value(1));
            file.name = FromColumn(value(2));
            file.station = FromColumn(value(3));
            // Size, time and inode in that order. A value that does not read as a number becomes
            // -1 rather than 0, which could be a real size.
            file.stamp = {NumberOf<int64_t>(value(4)).value_or(-1),
                          NumberOf<int64_t>(value(5)).value_or(-1),
                          NumberOf<int64_t>(value(6)).value_or(-1)};
            // The column is a signed 64-bit number, the digest an unsigned one. AppendFileState
            // casts one way and this casts back, so the bits survive: a digest with all bits set
            // is stored as -1.
            file.digest = static_cast<uint64_t>(NumberOf<int64_t>(value(7)).value_or(0));
            file.december_before = std::string(value(8)) != "0";
            // NULL leaves years_digest without a value, which is not the same as a digest of 0.
            if (Pq().PQgetisnull(result.get(), row, 9) == 0) {
                file.years_digest = static_cast<uint64_t>(NumberOf<int64_t>(value(9)).value_or(0));
            }
            files.push_back(std::move(file));
        }
        return files;
    }

    // The four texts that name the file fill $1 to $4 and AppendFileState adds $5 to $10. Returns
    // the id the server gave the new row, the one UpdateFile and RemoveFile take.
    int64_t AddFile(const std::string& system, const StoredFile& file) override {
        std::vector<std::string> params = {ToColumn(system), ToColumn(file.directory),
                                           ToColumn(file.name), ToColumn(file.station)};
        AppendFileState(params, file);
        const Result result = Query(
            "INSERT INTO pelerin_files (system, directory, name, station, size, mtime_ns, inode, "
            "digest, december_before, years_digest) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
            "$10) RETURNING id",
            params);
        return NumberOf<int64_t>(Pq().PQgetvalue(result.get(), 0, 0)).value_or(0);
    }

    // Changes only the state of the file. System, directory, name and station stay as AddFile
    // wrote them. Here the state comes first, as $1 to $6, and the id is $7.
    void UpdateFile(const StoredFile& file) override {
        std::vector<std::string> params;
        AppendFileState(params, file);
        params.push_back(std::to_string(file.id));
        Query(
            "UPDATE pelerin_files SET size = $1, mtime_ns = $2, inode = $3, digest = $4, "
            "december_before = $5, years_digest = $6 WHERE id = $7",
            params);
    }

    void RemoveFile(int64_t id) override {
        Query("DELETE FROM pelerin_files WHERE id = $1", {std::to_string(id)});
    }

    // Finds the group's id or makes the group. Between the SELECT and the INSERT another writer
    // could add the same group; the lock that Begin takes for the system keeps it out, so this is
    // to be called inside that transaction.
    int64_t Group(const std::string& system, const std::string& directory,
                  const std::string& station) override {
        const std::vector<std::string> key = {ToColumn(system), ToColumn(directory),
                                              ToColumn(station)};
        const Result found = Query(
            "SELECT id FROM pelerin_groups WHERE system = $1 AND directory = $2 AND station = $3",
            key);
        if (Pq().PQntuples(found.get()) > 0) {
            return NumberOf<int64_t>(Pq().PQgetvalue(found.get(), 0, 0)).value_or(0);
        }
        const Result added = Query(
            "INSERT INTO pelerin_groups (system, directory, station) VALUES ($1, $2, $3) "
            "RETURNING id",
            key);
        return NumberOf<int64_t>(Pq().PQgetvalue(added.get(), 0, 0)).value_or(0);
    }

    // Holds the whole group in memory. A line without a time comes back with an empty time, the
    // form AppendCopyRow turns into NULL. The line's text is taken without FromColumn, just as
    // AddLines sends it without ToColumn; the two must change together.
    std::vector<StoredLine> Lines(int64_t group_id) override {
        const Result result = Query(
            "SELECT id, line, COALESCE(to_char(time, 'YYYY-MM-DD HH24:MI:SS'), '') FROM "
            "pelerin_lines WHERE group_id = $1",
            {std::to_string(group_id)});
        std::vector<StoredLine> lines;
        lines.reserve(static_cast<size_t>(Pq().PQntuples(result.get())));
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            lines.push_back({NumberOf<int64_t>(Pq().PQgetvalue(result.get(), row, 0)).value_or(0),
                             Pq().PQgetvalue(result.get(), row, 1),
                             Pq().PQgetvalue(result.get(), row, 2)});
        }
        return lines;
    }

    // Each batch is a COPY of its own, with header, rows and end mark: 120000 rows go as 50000,
    // 50000 and 20000. Without rows no statement is sent. An error in a later batch leaves the
    // earlier ones in the transaction, for the caller to roll back.
    void AddLines(int64_t group_id, const std::vector<LineRow>& rows) override {
        std::string data;
        for (size_t first = 0; first < rows.size(); first += kCopyBatch) {
            Command(
                "COPY pelerin_lines (group_id, time, sequence, value1, value2, value3, value4, "
                "value5, value6, value7, value8, status, line) FROM STDIN (FORMAT binary)",
                PGRES_COPY_IN);
            // The header contains zero bytes, so its length must be given; the 1 taken off is the
            // zero the compiler puts at the end of the literal.
            data.assign(kCopyHeader, sizeof kCopyHeader - 1);
            const size_t end = std::min(rows.size(), first + kCopyBatch);
            for (size_t i = first; i < end; ++i) {
                AppendCopyRow(data, group_id, rows[i]);
                // Sends whole rows once just over 1 MiB has gathered, so memory stays bounded
                // however large the batch is. PutCopyData empties the buffer for the next rows.
                if (data.size() > (1U << 20)) {
                    PutCopyData(data);
                }
            }
            // Where a row would state its number of fields, -1 marks the end of the data.
            AppendBigEndian<int16_t>(data, -1);
            PutCopyData(data);
            if (Pq().PQputCopyEnd(connection_.get(), nullptr) != 1) {
                Fail("cannot end the copy");
            }
            // PQputCopyData only hands bytes over. Whether the server accepted the rows, or
            // refused one of them, shows first in this result.
            Check(Result(Pq().PQgetResult(connection_.get())), PGRES_COMMAND_OK, "copy");
            // libpq takes no new command until PQgetResult has returned null, so the next batch or
            // query would fail without this.
            DrainResults();
        }
    }

    // The ids travel as one array parameter, such as "{4,7,9}", so the statement's text stays the
    // same and the limit on the number of parameters does not matter. An empty list sends nothing.
    void RemoveLines(const std::vector<int64_t>& ids) override {
        for (size_t first = 0; first < ids.size(); first += kRemoveBatch) {
            std::string array = "{";
            const size_t end = std::min(ids.size(), first + kRemoveBatch);
            for (size_t i = first; i < end; ++i) {
                array += (i > first ? "," : "") + std::to_string(ids[i]);
            }
            Query("DELETE FROM pelerin_lines WHERE id = ANY($1::bigint[])", {array + "}"});
        }
    }

    // MAX passes over NULLs and is NULL only when the column has no value in any chosen row. The
    // cases run from the highest column down and the first that holds wins: with values in columns
    // 1 and 3 only, the answer is 3. With no values or no rows it is 0.
    int HighestValueColumn(const ReadingsQuery& query) override {
        std::string cases;
        for (int i = kValueColumns; i >= 1; --i) {
            cases +=
                " WHEN MAX(value" + std::to_string(i) + ") IS NOT NULL THEN " + std::to_string(i);
        }
        const Result result =
            ReadingsSelect("SELECT CASE" + cases + " ELSE 0 END FROM readings", query, "");
        return Pq().PQntuples(result.get()) > 0
                   ? NumberOf<int>(Pq().PQgetvalue(result.get(), 0, 0)).value_or(0)
                   : 0;
    }

    // Must not be called between Begin and Commit: its own COMMIT would end that transaction and
    // release the system's lock. The column list here and the column numbers in ReadingOf have to
    // agree.
    void ForEachReading(const ReadingsQuery& query,
                        const std::function<void(const Reading&)>& take) override {
        std::string columns =
            "station, COALESCE(to_char(time, 'YYYY-MM-DD HH24:MI:SS'), ''), sequence";
        for (int i = 1; i <= kValueColumns; ++i) {
            columns += ", value" + std::to_string(i);
        }
        // A cursor keeps a long export from being held in memory at once.
        Command("BEGIN");
        try {
            // A cursor lives only as long as its transaction, hence the BEGIN above. DECLARE
            // returns no rows, which Query accepts as well.
            ReadingsSelect("DECLARE readings_out NO SCROLL CURSOR FOR SELECT " + columns +
                               ", status FROM readings",
                           query, " ORDER BY station, time NULLS FIRST, sequence");
            // Stops at the first empty fetch, not at a short one: 25000 readings come as 10000,
            // 10000, 5000 and 0. Each fetch is a statement with its own time-out, so a long export
            // is not cut off as a whole.
            for (;;) {
                const Result result = Query("FETCH 10000 FROM readings_out", {});
                const int count = Pq().PQntuples(result.get());
                for (int row = 0; row < count; ++row) {
                    take(ReadingOf(result.get(), row));
                }
                if (count == 0) {
                    break;
                }
            }
            Command("COMMIT");
        } catch (...) {
            // Also reached when `take` throws. Without the rollback the connection would stay
            // inside the transaction with the cursor open.
            Rollback();
            throw;
        }
    }

    // A system is known by its directories; one that has only runs recorded is not in this list.
    std::vector<std::string> Systems() override {
        const Result result =
            Query("SELECT DISTINCT system FROM pelerin_directories ORDER BY system", {});
        std::vector<std::string> systems;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            systems.push_back(FromColumn(Pq().PQgetvalue(result.get(), row, 0)));
        }
        return systems;
    }

    // The shared query is handed this server's way of writing a time as text. Its three columns
    // fill LastReading in order.
    std::vector<LastReading> LastReadings(const std::string& system) override {
        const Result result = Query(LastReadingsQuery("to_char(l.time, 'YYYY-MM-DD HH24:MI:SS')"),
                                    {ToColumn(system)});
        std::vector<LastReading> last;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            last.push_back({FromColumn(Pq().PQgetvalue(result.get(), row, 0)),
                            Pq().PQgetvalue(result.get(), row, 1),
                            Pq().PQgetvalue(result.get(), row, 2)});
        }
        return last;
    }

    // Numbers go as decimal text and the server converts them to the columns' types. Runs reads
    // the same twelve columns in the same order.
    void AddRun(const RunRecord& run) override {
        Query(
            "INSERT INTO pelerin_runs (system, data_number, started, ended, exit_status, "
            "last_line, bytes, stations, lines_new, lines_repeated, refused, remarks) VALUES "
            "($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)",
            {ToColumn(run.system), run.data_number, std::to_string(run.started),
             std::to_string(run.ended), std::to_string(run.exit_status), run.last_line,
             std::to_string(run.bytes), std::to_string(run.stations), std::to_string(run.lines_new),
             std::to_string(run.lines_repeated), std::to_string(run.refused),
             std::to_string(run.remarks)});
    }

    // Latest first. The id decides between runs with the same end, so that the order, and which
    // runs fall within the limit, do not vary from call to call.
    std::vector<RunRecord> Runs(const std::string& system, int limit) override {
        const Result result = Query(
            "SELECT system, data_number, started, ended, exit_status, last_line, bytes, "
            "stations, lines_new, lines_repeated, refused, remarks FROM pelerin_runs WHERE "
            "system = $1 ORDER BY ended DESC, id DESC LIMIT $2",
            {ToColumn(system), std::to_string(limit)});
        std::vector<RunRecord> runs;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            const auto value = [&](int column) {
                return Pq().PQgetvalue(result.get(), row, column);
            };
            const auto number = [&](int column) {
                return NumberOf<int64_t>(value(column)).value_or(0);
            };
            RunRecord run;
            run.system = FromColumn(value(0));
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
            runs.push_back(std::move(run));
        }
        return runs;
    }

    // Replaces what was stored for the system; an empty list leaves it without health rows. The
    // DELETE and the INSERTs are separate statements, so they take effect together only inside the
    // caller's transaction.
    void SaveHealth(const std::string& system, const std::string& judged_at,
                    const std::vector<StationHealth>& stations) override {
        Query("DELETE FROM pelerin_health WHERE system = $1", {ToColumn(system)});
        for (const StationHealth& station : stations) {
            // Seventeen significant digits bring a double back exactly, and the longest such text
            // fits in 32 bytes. std::to_string would keep just six decimals.
            char completeness[32];
            std::snprintf(completeness, sizeof completeness, "%.17g", station.completeness);
            std::vector<std::string> params = {ToColumn(system),
                                               ToColumn(station.station),
                                               judged_at,
                                               station.last_time,
                                               std::to_string(station.age_seconds),
                                               std::to_string(station.spacing_seconds),
                                               completeness,
                                               station.silent ? "1" : "0",
                                               FlatValuesText(station.flat_values),
                                               station.clock_ahead ? "1" : "0"};
            // Query cannot pass a NULL, so two values stand for it: an empty last_time and a
            // completeness of -1. NULLIF turns them into NULL, and Health turns them back with
            // COALESCE.
            Query(
                "INSERT INTO pelerin_health (system, station, judged, last_time, age_seconds, "
                "spacing_seconds, completeness, silent, flat_values, clock_ahead) VALUES ($1, "
                "$2, $3::timestamp, NULLIF($4, '')::timestamp, $5, $6, NULLIF($7::double "
                "precision, -1), $8, $9, $10)",
                params);
        }
    }

    std::vector<StationHealth> Health(const std::string& system, std::string* judged_at) override {
        const Result result = Query(
            "SELECT station, to_char(judged, 'YYYY-MM-DD HH24:MI:SS'), COALESCE(to_char(last_time, "
            "'YYYY-MM-DD HH24:MI:SS'), ''), age_seconds, spacing_seconds, COALESCE(completeness, "
            "-1), silent, flat_values, clock_ahead FROM pelerin_health WHERE system = $1 ORDER BY "
            "station",
            {ToColumn(system)});
        std::vector<StationHealth> stations;
        for (int row = 0; row < Pq().PQntuples(result.get()); ++row) {
            const auto value = [&](int column) {
                return Pq().PQgetvalue(result.get(), row, column);
            };
            StationHealth station;
            station.station = FromColumn(value(0));
            // The caller may pass null when it does not want the time. Each row of a system
            // carries the same one, since SaveHealth writes them together. Without rows *judged_at
            // keeps what it held.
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
            stations.push_back(std::move(station));
        }
        return stations;
    }

    // Not part of StationStore; ShowSetting reaches it by casting. The server reports a setting it
    // does not know as an error, which arrives as a StoreError.
    std::string Show(const std::string& setting) {
        const Result result = Query("SELECT current_setting($1)", {setting});
        return Pq().PQgetvalue(result.get(), 0, 0);
    }

  private:
    // For failures that leave no result to ask, such as connecting or sending copy data; the
    // message is then the connection's. Check handles the statements that do have a result.
    [[noreturn]] void Fail(const std::string& what) const {
        const char* message =
            connection_ ? Pq().PQerrorMessage(connection_.get()) : "out of memory";
        throw StoreError("PostgreSQL database " + name_ + ": " + what + ": " + Said(message));
    }

    // libpq may quote the connection string back, a password it could not read included.
    std::string Said(const char* message) const {
        // Masks first and joins lines afterwards: once blanks were drawn together, a password with
        // two spaces in a row would no longer match its own text.
        return OneLine(MaskPasswords(message == nullptr ? "" : message, passwords_).c_str());
    }

    // Returns only when the result has the wanted status. A null result means that libpq could not
    // send the statement or had no memory, and then the connection holds the message.
    void Check(const Result& result, ExecStatusType wanted, const std::string& what) {
        if (!result || Pq().PQresultStatus(result.get()) != wanted) {
            const char* message = result ? Pq().PQresultErrorMessage(result.get())
                                         : Pq().PQerrorMessage(connection_.get());
            const std::string text =
                "PostgreSQL database " + name_ + ": " + what + ": " + Said(message);
            if (LacksPrivilege(result)) {
                // Set before the throw, because LookAtSchema asks for it after MakeSchema has
                // rolled back and the result with its code is gone.
                privilege_refused_ = true;
                throw StoreError(text + "; " + Grants(), true);
            }
            throw StoreError(text);
        }
    }

    // Errors that libpq raises itself carry no code, so a null code counts as some other failure.
    static bool LacksPrivilege(const Result& result) {
        const char* code =
            result ? Pq().PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
        return code != nullptr && std::strcmp(code, kInsufficientPrivilege) == 0;
    }

    // What the owner of the tables runs once so that this role does what this run does.
    std::string Grants() const {
        // Shared ending of the grants on tables and sequences. Role and schema are already quoted
        // by the server, so the statements can be pasted as they are.
        const std::string to = " IN SCHEMA " + schema_ + " TO " + role_;
        if (access_ == StoreAccess::kRead) {
            return "the owner of the tables lets role " + role_ + " read them with: GRANT USAGE " +
                   "ON SCHEMA " + schema_ + " TO " + role_ + "; GRANT SELECT ON ALL TABLES" + to;
        }
        return "the owner of the tables lets role " + role_ + " mirror into them with: GRANT " +
               "USAGE ON SCHEMA " + schema_ + " TO " + role_ +
               "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES" + to +
               "; GRANT USAGE ON ALL SEQUENCES" + to;
    }

    // A statement without parameters: one that holds no text from outside.
    void Command(const std::string& sql, ExecStatusType wanted = PGRES_COMMAND_OK) {
        const Result result(Pq().PQexec(connection_.get(), sql.c_str()));
        // Names the statement in a message by its first two words: "SET statement_timeout = 5000"
        // gives "SET statement_timeout". For a single word such as "BEGIN" the inner find returns
        // npos, adding 1 wraps to 0, and the outer find yields npos again, so the whole word is
        // kept.
        Check(result, wanted, sql.substr(0, sql.find(' ', sql.find(' ') + 1)));
    }

    // Parameters travel apart from the SQL, so a station's name needs no quoting. They go as text,
    // with their types left to the server, and results come back as text too. The pointers refer
    // into `params`, which must outlive the call.
    Result Query(const std::string& sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (const std::string& param : params) {
            values.push_back(param.c_str());
        }
        Result result(Pq().PQexecParams(connection_.get(), sql.c_str(),
                                        static_cast<int>(values.size()), nullptr, values.data(),
                                        nullptr, nullptr, 0));
        const ExecStatusType status =
            result ? Pq().PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        // A SELECT or a RETURNING gives tuples, an INSERT or DELETE without one gives a plain
        // success; both pass. A null result was set to a fatal status above, so that Check throws
        // for it.
        if (status != PGRES_TUPLES_OK) {
            Check(result, PGRES_COMMAND_OK, sql.substr(0, sql.find(' ', sql.find(' ') + 1)));
        }
        return result;
    }

    // Builds the WHERE clause from what the query sets. With no station but a `from`, the
    // parameters are the system and `from`, and the text gains " AND time >= $2::timestamp".
    // `from` is included and `before` is not. Either bound leaves out the rows without a time,
    // since comparing with NULL is not true.
    Result ReadingsSelect(const std::string& select, const ReadingsQuery& query,
                          const std::string& order) {
        std::vector<std::string> params = {ToColumn(query.system)};
        std::string sql = select + " WHERE system = $1";
        const auto add = [&](const std::string& condition, const std::string& value) {
            if (!value.empty()) {
                params.push_back(value);
                // The value is pushed first, so the new size is its own number: parameters count
                // from $1.
                sql += condition + std::to_string(params.size());
                if (condition.find("time") != std::string::npos) {
                    sql += "::timestamp";
                }
            }
        };
        add(" AND station = $", ToColumn(query.station));
        add(" AND time >= $", query.from);
        add(" AND time < $", query.before);
        return Query(sql + order, params);
    }

    // Columns 0 to 2 are station, time and sequence, the values begin at 3, and status follows the
    // last of them. A NULL leaves its field as a new Reading has it, so a missing value is not
    // mistaken for 0.
    static Reading ReadingOf(const PGresult* result, int row) {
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
                reading.values[i] = std::strtod(value(3 + i), nullptr);
            }
        }
        if (!null(3 + kValueColumns)) {
            reading.status = NumberOf<int>(value(3 + kValueColumns));
        }
        return reading;
    }

    // Sends what has gathered and empties the buffer, keeping the string for reuse. An empty
    // buffer is skipped. The size fits an int because AddLines flushes soon after 1 MiB.
    void PutCopyData(std::string& data) {
        if (!data.empty() && Pq().PQputCopyData(connection_.get(), data.data(),
                                                static_cast<int>(data.size())) != 1) {
            Fail("cannot copy");
        }
        data.clear();
    }

    void DrainResults() {
        while (PGresult* extra = Pq().PQgetResult(connection_.get())) {
            Pq().PQclear(extra);
        }
    }

    // Writes one row in the order of the column list in AddLines; the format carries no names, so
    // a field out of place would land in another column.
    static void AppendCopyRow(std::string& data, int64_t group_id, const LineRow& row) {
        AppendBigEndian<int16_t>(data, kCopyFields);
        AppendBigEndian<int32_t>(data, 8);
        AppendBigEndian<int64_t>(data, group_id);
        if (row.time.empty()) {
            AppendNull(data);
        } else {
            AppendBigEndian<int32_t>(data, 8);
            AppendBigEndian<int64_t>(data, TimestampOf(row.time));
        }
        AppendInt(data, row.sequence);
        for (const auto& value : row.values) {
            if (value) {
                // The server takes a double as its eight bytes, highest first. Copying the bits
                // into an integer lets AppendBigEndian order them: 1.0 is sent as 3F F0 and six
                // zero bytes.
                uint64_t bits = 0;
                static_assert(sizeof bits == sizeof *value);
                std::memcpy(&bits, &*value, sizeof bits);
                AppendBigEndian<int32_t>(data, 8);
                AppendBigEndian<uint64_t>(data, bits);
            } else {
                AppendNull(data);
            }
        }
        AppendInt(data, row.status);
        // The length goes ahead of the text, so tabs, line ends and backslashes in the line need
        // no escaping, as they would in COPY's text format.
        AppendBigEndian<int32_t>(data, static_cast<int32_t>(row.line.size()));
        data += row.line;
    }

    // The order is size, time, inode, digest, december_before, years_digest. Both AddFile and
    // UpdateFile count on it for their parameter numbers, so a new field must be added to both
    // statements.
    static void AppendFileState(std::vector<std::string>& params, const StoredFile& file) {
        params.push_back(std::to_string(file.stamp.size));
        params.push_back(std::to_string(file.stamp.mtime_ns));
        params.push_back(std::to_string(file.stamp.inode));
        params.push_back(std::to_string(static_cast<int64_t>(file.digest)));
        params.push_back(file.december_before ? "1" : "0");
        // Every state the mirror saves has dated its file's lines.
        params.push_back(std::to_string(static_cast<int64_t>(file.years_digest.value_or(0))));
    }

    // The schema is made or upgraded only when it is missing or older than this pelerin's:
    // the server checks the right to create in the schema before it looks whether a table
    // exists, so a role that may only read or write rows must never be asked to.
    void LookAtSchema() {
        // to_regclass gives NULL for a table that is not there instead of failing, so this works
        // on an empty database. current_schema() is NULL when no schema of the search path exists,
        // and then "public" is named.
        const Result who = Query(
            "SELECT quote_ident(current_user), quote_ident(COALESCE(current_schema(), "
            "'public')), to_regclass('pelerin_schema') IS NOT NULL",
            {});
        role_ = Pq().PQgetvalue(who.get(), 0, 0);
        schema_ = Pq().PQgetvalue(who.get(), 0, 1);
        // The version is read only when its table exists; asking otherwise would be an error. 0
        // stands for no schema.
        const int found = std::string(Pq().PQgetvalue(who.get(), 0, 2)) == "t" ? FoundVersion() : 0;
        if (found > kSchemaVersion) {
            throw StoreError("PostgreSQL database " + name_ + " has schema " +
                                 std::to_string(found) + ", this pelerin knows " +
                                 std::to_string(kSchemaVersion) +
                                 ": a pelerin of that schema or later mirrors into it",
                             true);
        }
        if (found == kSchemaVersion) {
            return;
        }
        // A reading session is set to read-only and could not make the tables, so it says who can.
        if (access_ == StoreAccess::kRead) {
            throw StoreError("PostgreSQL database " + name_ + SchemaState(found) +
                                 ": the owner of the tables runs pelerin --sync with this pelerin "
                                 "once",
                             true);
        }
        try {
            MakeSchema();
        } catch (const StoreError& error) {
            // Other failures, a time-out for example, pass on unchanged; only a missing privilege
            // gets the longer explanation.
            if (!privilege_refused_) {
                throw;
            }
            // Making tables or altering them is for their owner alone; no grant of rows helps.
            throw StoreError("PostgreSQL database " + name_ + SchemaState(found) + ", and role " +
                                 role_ + " may not " + (found == 0 ? "make" : "upgrade") +
                                 " it: the owner of the tables runs pelerin --sync with this "
                                 "pelerin once (" +
                                 error.what() + ")",
                             true);
        }
    }

    std::string SchemaState(int found) const {
        if (found == 0) {
            return " holds no tables of pelerin yet";
        }
        return " has schema " + std::to_string(found) + ", older than this pelerin's " +
               std::to_string(kSchemaVersion);
    }

    // MAX over an empty table is NULL, which reads as 0, so a version table without rows counts as
    // no schema.
    int FoundVersion() {
        const Result version = Query("SELECT MAX(version) FROM pelerin_schema", {});
        return NumberOf<int>(Pq().PQgetvalue(version.get(), 0, 0)).value_or(0);
    }

    // The making or upgrading is one transaction: PostgreSQL undoes CREATE and ALTER TABLE on a
    // rollback too, so a failure leaves the schema as it was.
    void MakeSchema() {
        Command("BEGIN");
        try {
            // Two first runs at once must not both make the tables.
            Command("SELECT pg_advisory_xact_lock(" + std::string(kLockClass) + ", 0)",
                    PGRES_TUPLES_OK);
            Command("CREATE TABLE IF NOT EXISTS pelerin_schema (version INTEGER NOT NULL)");
            // Read again under the lock, since another run may have made or upgraded the schema
            // between LookAtSchema's look and this point. The upgrade then starts from what is
            // there now.
            const int found = FoundVersion();
            if (found > kSchemaVersion) {
                throw StoreError("PostgreSQL database " + name_ + " has schema " +
                                     std::to_string(found) + ", this pelerin knows " +
                                     std::to_string(kSchemaVersion),
                                 true);
            }
            // Hands over the words this server uses for an id column, a time and a floating-point
            // number, and the two ends of a call to to_timestamp. An empty text means there is
            // nothing to run.
            const std::string upgrade = SchemaUpgrade(
                found, {"BIGINT GENERATED BY DEFAULT AS IDENTITY", "TIMESTAMP WITHOUT TIME ZONE",
                        "DOUBLE PRECISION", "to_timestamp(", ")"});
            if (!upgrade.empty()) {
                Command(upgrade);
                FaultPoint();
            }
            Command("COMMIT");
        } catch (...) {
            Rollback();
            throw;
        }
    }

    // The connection string without its password, as error messages show it.
    std::string name_;
    // The password texts that Said masks in messages from libpq and the server.
    std::vector<std::string> passwords_;
    StoreAccess access_;
    // As the server names them, quoted where they need it, for the grants a message asks for.
    std::string role_ = "CURRENT_USER";
    // Both defaults hold until LookAtSchema's first query has answered; if that query is itself
    // refused, the grants in the message name these.
    std::string schema_ = "public";
    bool privilege_refused_ = false;  // a statement was refused for want of a privilege
    std::unique_ptr<PGconn, ConnectionCloser> connection_;
};

}  // namespace

// Works only for a store from OpenPostgresStore; for another kind of StationStore the cast throws
// std::bad_cast.
std::string ShowSetting(StationStore& store, const std::string& setting) {
    return dynamic_cast<PostgresStore&>(store).Show(setting);
}

// Returns a store that is connected and has its schema checked, or throws StoreError. With access
// other than kRead this call may create or alter tables.
std::unique_ptr<StationStore> OpenPostgresStore(const std::string& conninfo, int connect_timeout_s,
                                                int statement_timeout_ms, StoreAccess access) {
    return std::make_unique<PostgresStore>(conninfo, connect_timeout_s, statement_timeout_ms,
                                           access);
}

}  // namespace pelerin
