#include "store/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "platform/Errors.h"
#include "platform/FaultPoint.h"
#include "platform/FileSystem.h"
#include "store/ColumnText.h"
#include "store/LineMover.h"
#include "store/RowNumbers.h"
#include "store/Schema.h"
#include "store/SqliteRowSource.h"
#include "store/StoreError.h"

namespace pelerin {

namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

const SchemaTypes kTypes = {false,     "INTEGER",   "TEXT",           "REAL",
                            "INTEGER", "datetime(", ", 'unixepoch')", " WITHOUT ROWID"};

// SQLite's own files, but a log is never made: a reader that found none would leave one
// behind, owned by its user. Without one SQLite cannot read the file through the log, and the
// reader reads it as it stands. Null where it cannot be had.
const char* ReaderVfs() {
    static sqlite3_vfs* const base = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs reader = [] {
        sqlite3_vfs vfs = *base;
        vfs.zName = "pelerin-reader";
        vfs.pNext = nullptr;
        vfs.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags,
                       int* out_flags) {
            if ((flags & SQLITE_OPEN_WAL) != 0) {
                flags =
                    (flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE)) | SQLITE_OPEN_READONLY;
            }
            return base->xOpen(base, name, file, flags, out_flags);
        };
        return vfs;
    }();
    static const bool registered = sqlite3_vfs_register(&reader, 0) == SQLITE_OK;
    return registered ? reader.zName : nullptr;
}

// The rows of the old table move a batch at a time, so the move holds no more at once.
constexpr size_t kMoveBatch = 200000;
// Rows that one statement inserts at most.
constexpr size_t kBatchRows = 65536;

class SqliteStore : public StationStore {
  public:
    SqliteStore(const std::string& path, int busy_timeout_ms, StoreAccess access) : path_(path) {
        if (access == StoreAccess::kRead) {
            OpenToRead(busy_timeout_ms);
            return;
        }
        ClearReadersLeftovers();
        Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, busy_timeout_ms);
        // The log and its index stay beside the file when the connection closes, the log
        // emptied: readers find them there and need make nothing, and they keep the mode and
        // owner that the collector gave them.
        int keep = 1;
        if (sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep) != SQLITE_OK) {
            Fail("cannot keep the log");
        }
        if (!AddRowSource(db_.get(), &batch_)) {
            Fail("cannot make the table of rows to insert");
        }
        Execute("PRAGMA page_size=16384");
        Execute("PRAGMA journal_mode=WAL");
        // A log kept between connections is emptied when the last one closes only with a limit;
        // one that a long mirror grew shrinks back to it.
        Execute("PRAGMA journal_size_limit=67108864");
        // With the log, a crash loses at most the last transaction, never the file; the next
        // run mirrors again what it lost.
        Execute("PRAGMA synchronous=NORMAL");
        // A first mirror of a year's history writes a million rows in one transaction.
        Execute("PRAGMA cache_size=-65536");
        MakeSchema();
    }

    void Begin(const std::string&) override { Execute("BEGIN IMMEDIATE"); }
    void Commit() override { Execute("COMMIT"); }
    void Rollback() noexcept override {
        if (sqlite3_get_autocommit(db_.get()) == 0) {
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    std::vector<std::string> Directories(const std::string& system) override {
        Statement& s =
            Prepared(kDirectories, "SELECT path FROM pelerin_directories WHERE system = ?");
        BindName(s, 1, system);
        std::vector<std::string> paths;
        while (Step(s)) {
            paths.push_back(Text(s, 0));
        }
        return paths;
    }

    void AddDirectory(const std::string& system, const std::string& path) override {
        Statement& s =
            Prepared(kAddDirectory, "INSERT INTO pelerin_directories (system, path) VALUES (?, ?)");
        BindName(s, 1, system);
        BindName(s, 2, path);
        Run(s);
    }

    std::vector<StoredFile> Files(const std::string& system) override {
        Statement& s = Prepared(kFiles,
                                "SELECT id, directory, name, station, size, mtime_ns, inode, "
                                "digest, december_before, years_digest FROM pelerin_files WHERE "
                                "system = ?");
        BindName(s, 1, system);
        std::vector<StoredFile> files;
        while (Step(s)) {
            StoredFile file;
            file.id = sqlite3_column_int64(s.get(), 0);
            file.directory = Text(s, 1);
            file.name = FromColumn(Text(s, 2));
            file.station = FromColumn(Text(s, 3));
            file.stamp = {sqlite3_column_int64(s.get(), 4), sqlite3_column_int64(s.get(), 5),
                          sqlite3_column_int64(s.get(), 6)};
            file.digest = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 7));
            file.december_before = sqlite3_column_int(s.get(), 8) != 0;
            if (sqlite3_column_type(s.get(), 9) != SQLITE_NULL) {
                file.years_digest = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 9));
            }
            files.push_back(std::move(file));
        }
        return files;
    }

    int64_t AddFile(const std::string& system, const StoredFile& file) override {
        Statement& s = Prepared(kAddFile,
                                "INSERT INTO pelerin_files (system, directory, name, station, "
                                "size, mtime_ns, inode, digest, december_before, years_digest) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        BindName(s, 1, system);
        BindName(s, 2, file.directory);
        BindColumn(s, 3, file.name);
        BindColumn(s, 4, file.station);
        BindFileState(s, 5, file);
        Run(s);
        return sqlite3_last_insert_rowid(db_.get());
    }

    void UpdateFile(const StoredFile& file) override {
        Statement& s = Prepared(kUpdateFile,
                                "UPDATE pelerin_files SET size = ?, mtime_ns = ?, inode = ?, "
                                "digest = ?, december_before = ?, years_digest = ? WHERE id = ?");
        BindFileState(s, 1, file);
        sqlite3_bind_int64(s.get(), 7, file.id);
        Run(s);
    }

    void RemoveFile(int64_t id) override {
        Statement& file = Prepared(kRemoveFile, "DELETE FROM pelerin_files WHERE id = ?");
        sqlite3_bind_int64(file.get(), 1, id);
        Run(file);
    }

    int64_t Group(const std::string& system, const std::string& directory,
                  const std::string& station) override {
        Statement& find = Prepared(kGroup,
                                   "SELECT id FROM pelerin_groups WHERE system = ? AND "
                                   "directory = ? AND station = ?");
        BindName(find, 1, system);
        BindName(find, 2, directory);
        BindColumn(find, 3, station);
        if (Step(find)) {
            const int64_t id = sqlite3_column_int64(find.get(), 0);
            sqlite3_reset(find.get());
            return id;
        }
        Statement& add = Prepared(
            kAddGroup, "INSERT INTO pelerin_groups (system, directory, station) VALUES (?, ?, ?)");
        BindName(add, 1, system);
        BindName(add, 2, directory);
        BindColumn(add, 3, station);
        Run(add);
        return sqlite3_last_insert_rowid(db_.get());
    }

    std::vector<StoredLine> Lines(int64_t group_id) override {
        Statement& s = Prepared(kLines, kLinesSql.c_str());
        sqlite3_bind_int64(s.get(), 1, group_id);
        std::vector<StoredLine> lines;
        while (Step(s)) {
            lines.push_back({Text(s, 0), sqlite3_column_int(s.get(), 1), Text(s, 2)});
        }
        return lines;
    }

    void AddLines(int64_t group_id, const std::vector<LineRow>& rows) override {
        if (rows.empty()) {
            return;
        }
        const std::vector<int32_t> numbers = NumberRows(rows, StoredNumbersOf(group_id, rows));
        batch_.group_id = group_id;
        batch_.rows = &rows;
        batch_.numbers = &numbers;
        for (const size_t i : TimedInKeyOrder(rows)) {
            const LineRow& row = rows[i];
            batch_.which.push_back(i);
            batch_.texts.emplace_back();
            if (row.whole && !row.database_text && !IsPlainText(row.line)) {
                batch_.texts.back() = DatabaseText(row.line);
            }
            if (batch_.which.size() == kBatchRows) {
                AddBatch();
            }
        }
        std::string scratch;
        for (size_t i = 0; i < rows.size(); ++i) {
            const LineRow& row = rows[i];
            if (row.timed) {
                continue;
            }
            Statement& s = Prepared(kAddUntimed,
                                    "INSERT INTO pelerin_untimed (group_id, n, sequence, status, "
                                    "value1, value2, value3, value4, value5, value6, value7, "
                                    "value8, line) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            sqlite3_bind_int64(s.get(), 1, group_id);
            sqlite3_bind_int(s.get(), 2, numbers[i]);
            BindInt(s, 3, row.sequence);
            BindInt(s, 4, row.status);
            BindValues(s, 5, row);
            BindStaticText(s, 5 + kValueColumns, RowText(row, scratch));
            Run(s);
        }
        AddBatch();
        batch_.rows = nullptr;
        batch_.numbers = nullptr;
    }

    void RemoveLines(int64_t group_id, const std::vector<StoredLine>& rows) override {
        for (const StoredLine& row : rows) {
            Statement& s = row.time.empty()
                               ? Prepared(kRemoveUntimed,
                                          "DELETE FROM pelerin_untimed WHERE group_id = ? AND n = "
                                          "?2")
                               : Prepared(kRemoveReading,
                                          "DELETE FROM pelerin_readings WHERE group_id = ? AND n = "
                                          "?2 AND time = ?3");
            sqlite3_bind_int64(s.get(), 1, group_id);
            sqlite3_bind_int(s.get(), 2, row.n);
            if (!row.time.empty()) {
                BindText(s, 3, row.time);
            }
            Run(s);
        }
    }

    int HighestValueColumn(const ReadingsQuery& query) override {
        std::string cases;
        for (int i = kValueColumns; i >= 1; --i) {
            cases +=
                " WHEN MAX(value" + std::to_string(i) + ") IS NOT NULL THEN " + std::to_string(i);
        }
        Statement s = PrepareQuery("SELECT CASE" + cases + " ELSE 0 END FROM (", query, ")");
        return Step(s) ? sqlite3_column_int(s.get(), 0) : 0;
    }

    void ForEachReading(const ReadingsQuery& query,
                        const std::function<void(const Reading&)>& take) override {
        Statement s = PrepareQuery("", query, " ORDER BY station, time NULLS FIRST, sequence");
        while (Step(s)) {
            Reading reading;
            reading.station = FromColumn(Text(s, 0));
            reading.time = Text(s, 1);
            reading.sequence = Int(s, 2);
            for (int i = 0; i < kValueColumns; ++i) {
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
        Statement s = Prepare("SELECT DISTINCT system FROM pelerin_directories ORDER BY system");
        std::vector<std::string> systems;
        while (Step(s)) {
            systems.push_back(Text(s, 0));
        }
        return systems;
    }

    std::vector<LastReading> LastReadings(const std::string& system) override {
        Statement s = Prepare(LastReadingsQuery(kTypes));
        BindName(s, 1, system);
        std::vector<LastReading> last;
        while (Step(s)) {
            last.push_back({FromColumn(Text(s, 0)), Text(s, 1), Text(s, 2)});
        }
        return last;
    }

    void AddRun(const RunRecord& run) override {
        Statement s = Prepare(
            "INSERT INTO pelerin_runs (system, data_number, started, ended, exit_status, "
            "last_line, bytes, stations, lines_new, lines_repeated, refused, remarks, "
            "lines_removed, lines_given_way, period_seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?)");
        BindName(s, 1, run.system);
        BindText(s, 2, run.data_number);
        const int64_t numbers[] = {
            run.started,       run.ended,           run.exit_status,    0,           run.bytes,
            run.stations,      run.lines_new,       run.lines_repeated, run.refused, run.remarks,
            run.lines_removed, run.lines_given_way, run.period_seconds};
        for (int i = 0; i < 13; ++i) {
            if (i != 3) {
                sqlite3_bind_int64(s.get(), 3 + i, numbers[i]);
            }
        }
        BindText(s, 6, run.last_line);
        Run(s);
    }

    std::vector<RunRecord> Runs(const std::string& system, int limit) override {
        Statement s = Prepare(
            "SELECT system, data_number, started, ended, exit_status, last_line, bytes, "
            "stations, lines_new, lines_repeated, refused, remarks, lines_removed, "
            "lines_given_way, period_seconds FROM pelerin_runs WHERE system = ? ORDER BY ended "
            "DESC, id DESC LIMIT ?");
        BindName(s, 1, system);
        sqlite3_bind_int(s.get(), 2, limit);
        std::vector<RunRecord> runs;
        while (Step(s)) {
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

    void SaveHealth(const std::string& system, const std::string& judged_at,
                    const std::vector<StationHealth>& stations,
                    const HealthSettings& settings) override {
        Statement clear = Prepare("DELETE FROM pelerin_health WHERE system = ?");
        BindName(clear, 1, system);
        Run(clear);
        Statement s = Prepare(
            "INSERT INTO pelerin_health (system, station, judged, last_time, age_seconds, "
            "spacing_seconds, completeness, silent, flat_values, clock_ahead, clock_jump, "
            "silent_after, flat_after, flat_tolerance, flat_exempt, clock_margin, logger_zone) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const StationHealth& station : stations) {
            BindName(s, 1, system);
            BindColumn(s, 2, station.station);
            BindText(s, 3, judged_at);
            if (station.last_time.empty()) {
                sqlite3_bind_null(s.get(), 4);
            } else {
                BindText(s, 4, station.last_time);
            }
            sqlite3_bind_int64(s.get(), 5, station.age_seconds);
            sqlite3_bind_int64(s.get(), 6, station.spacing_seconds);
            if (station.completeness < 0) {
                sqlite3_bind_null(s.get(), 7);
            } else {
                sqlite3_bind_double(s.get(), 7, station.completeness);
            }
            sqlite3_bind_int(s.get(), 8, station.silent ? 1 : 0);
            BindText(s, 9, FlatValuesText(station.flat_values));
            sqlite3_bind_int(s.get(), 10, station.clock_ahead ? 1 : 0);
            sqlite3_bind_int(s.get(), 11, station.clock_jump ? 1 : 0);
            sqlite3_bind_int64(s.get(), 12, settings.silent_after);
            sqlite3_bind_int64(s.get(), 13, settings.flat_after);
            sqlite3_bind_double(s.get(), 14, settings.flat_tolerance);
            BindText(s, 15, FlatValuesText(FlatExemptColumns(settings, station.station)));
            sqlite3_bind_int64(s.get(), 16, settings.ahead_margin);
            BindText(s, 17, settings.logger_zone);
            Run(s);
        }
    }

    std::vector<StationHealth> Health(const std::string& system, std::string* judged_at,
                                      std::optional<HealthSettings>* settings) override {
        Statement s = Prepare(
            "SELECT station, judged, last_time, age_seconds, spacing_seconds, completeness, "
            "silent, flat_values, clock_ahead, clock_jump, silent_after, flat_after, "
            "flat_tolerance, flat_exempt, clock_margin, logger_zone FROM pelerin_health WHERE "
            "system = ? ORDER BY station");
        BindName(s, 1, system);
        std::vector<StationHealth> stations;
        if (settings != nullptr) {
            settings->reset();
        }
        while (Step(s)) {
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
    void Open(const std::string& name, int flags, int busy_timeout_ms, const char* vfs = nullptr) {
        sqlite3* db = nullptr;
        const int code = sqlite3_open_v2(name.c_str(), &db, flags, vfs);
        db_.reset(db);
        if (code != SQLITE_OK) {
            Fail("cannot open");
        }
        sqlite3_busy_timeout(db_.get(), busy_timeout_ms);
    }

    // A reader makes no file and writes none, as root too: the file and its log are opened to
    // read, the log through a VFS that never makes one, and the log's index (-shm) only read
    // (readonly_shm): SQLite then reads through the index that a collector at work holds, or,
    // with none at work, with an index of its own in memory. Either way it sees what the
    // collector last committed, and takes no lock that holds a collector up.
    void OpenToRead(int busy_timeout_ms) {
        OpenUri("readonly_shm=1", busy_timeout_ms);
        try {
            LookAtSchema();
        } catch (const StoreError&) {
            // A collector keeps its log and index beside the file, so without them (a copy, or a
            // file no collector of this pelerin has opened) nobody is writing it: it is read as
            // it stands, with no lock and no index.
            const int code = sqlite3_errcode(db_.get());
            if ((code != SQLITE_READONLY && code != SQLITE_CANTOPEN) ||
                (FileExists(path_ + "-wal") && FileExists(path_ + "-shm"))) {
                throw;
            }
            OpenUri("immutable=1", busy_timeout_ms);
            LookAtSchema();
        }
    }

    void OpenUri(const std::string& parameters, int busy_timeout_ms) {
        Open("file:" + UriPath(path_) + "?" + parameters, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
             busy_timeout_ms, ReaderVfs());
    }

    // A reader of another user (a check of an earlier pelerin, or another program) may have
    // left the log and its index beside the file, owned by it and not to be written by the
    // collector, which could then only read the file: every mirror would fail. Once no program
    // has the file open, neither holds anything: the index is made again from the log, and a
    // reader's log is empty.
    void ClearReadersLeftovers() {
        const std::string log = path_ + "-wal";
        const std::string index = path_ + "-shm";
        const bool stuck_log = FileExists(log) && !MayWrite(log);
        const bool stuck_index = FileExists(index) && !MayWrite(index);
        if (!stuck_log && !stuck_index) {
            return;
        }
        const std::string stuck = stuck_log ? log : index;
        try {
            if (FileExists(path_) && LockedByAnotherProcess(path_)) {
                throw StoreError("SQLite database " + path_ + ": " + stuck +
                                 " may not be written by this user, and another program has the "
                                 "database open; the next run that finds it closed removes it");
            }
            if (stuck_log && FileSize(log) > 0) {
                throw StoreError("SQLite database " + path_ + ": " + log +
                                     " holds transactions that this user may not write; give it "
                                     "to the user of the runs (and " +
                                     index + " too)",
                                 true);
            }
            pelerin::RemoveFile(index);
            if (stuck_log) {
                pelerin::RemoveFile(log);
            }
        } catch (const FileError& error) {
            throw StoreError(
                "SQLite database " + path_ + ": " + stuck +
                " may not be written by this user and cannot be removed: " + error.what());
        }
    }

    // A path as an SQLite URI takes it: "%", "?" and "#" escaped.
    static std::string UriPath(const std::string& path) {
        std::string uri;
        for (const char c : path) {
            if (c == '%' || c == '?' || c == '#') {
                static const char kHex[] = "0123456789ABCDEF";
                const auto byte = static_cast<unsigned char>(c);
                uri += '%';
                uri += kHex[byte >> 4];
                uri += kHex[byte & 0xF];
            } else {
                uri += c;
            }
        }
        return uri;
    }

    enum Slot {
        kDirectories,
        kAddDirectory,
        kFiles,
        kAddFile,
        kUpdateFile,
        kRemoveFile,
        kGroup,
        kAddGroup,
        kLines,
        kAddReadings,
        kAddUntimed,
        kRemoveReading,
        kRemoveUntimed,
        kHighest,
        kHighestUntimed,
        kSlots
    };

    [[noreturn]] void Fail(const std::string& what) const {
        const char* message = db_ ? sqlite3_errmsg(db_.get()) : "out of memory";
        throw StoreError("SQLite database " + path_ + ": " + what + ": " + message);
    }

    void Execute(const std::string& sql) {
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail(sql.substr(0, sql.find(' ', sql.find(' ') + 1)));
        }
    }

    Statement Prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &statement,
                               nullptr) != SQLITE_OK) {
            Fail("cannot prepare a statement");
        }
        return Statement(statement);
    }

    // The statement of a slot, prepared once and reset for another use.
    Statement& Prepared(Slot slot, const char* sql) {
        Statement& statement = statements_[slot];
        if (!statement) {
            statement = Prepare(sql);
        } else {
            sqlite3_reset(statement.get());
            sqlite3_clear_bindings(statement.get());
        }
        return statement;
    }

    // The rows of the query with station, time, sequence, the values as stored and status,
    // between `before` and `after`. The tables are read where the view would render every line
    // of the rows it passes.
    Statement PrepareQuery(const std::string& before, const ReadingsQuery& query,
                           const std::string& after) {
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
        const auto on = [](std::string text, const char* table) {
            return text.replace(text.find("{}"), 2, table);
        };
        std::string sql = before + "SELECT g.station, l.time, l.sequence" + values + ", l.status " +
                          groups + "pelerin_readings l" + on(timed_where, "l");
        if (query.from.empty() && query.before.empty()) {
            sql += " UNION ALL SELECT g.station, NULL, u.sequence" + values + ", u.status " +
                   groups + "pelerin_untimed u" + on(where, "u");
        }
        Statement s = Prepare(sql + after);
        BindName(s, 1, query.system);
        BindColumn(s, 2, query.station);
        BindText(s, 3, query.from);
        BindText(s, 4, query.before);
        return s;
    }

    bool Step(Statement& s) {
        const int code = sqlite3_step(s.get());
        if (code == SQLITE_ROW) {
            return true;
        }
        if (code != SQLITE_DONE) {
            Fail("a statement failed");
        }
        return false;
    }
    void Run(Statement& s) {
        Step(s);
        sqlite3_reset(s.get());
    }

    void BindText(Statement& s, int index, const std::string& text) {
        if (sqlite3_bind_text(s.get(), index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK &&
            index <= sqlite3_bind_parameter_count(s.get())) {
            Fail("cannot bind a value");
        }
    }
    // A station code or a file name, in the database's UTF-8.
    void BindColumn(Statement& s, int index, const std::string& cp1252) {
        BindText(s, index, ToColumn(cp1252));
    }
    // A system or a directory.
    void BindName(Statement& s, int index, const std::string& name) {
        BindText(s, index, NameColumn(name));
    }
    // For a text that outlives the statement's next step.
    void BindStaticText(Statement& s, int index, std::string_view text) {
        if (sqlite3_bind_text(s.get(), index, text.data(), static_cast<int>(text.size()),
                              SQLITE_STATIC) != SQLITE_OK) {
            Fail("cannot bind a value");
        }
    }
    static void BindInt(Statement& s, int index, const std::optional<int>& value) {
        if (value) {
            sqlite3_bind_int(s.get(), index, *value);
        } else {
            sqlite3_bind_null(s.get(), index);
        }
    }
    static void BindValues(Statement& s, int first, const LineRow& row) {
        for (int i = 0; i < kValueColumns; ++i) {
            BindInt(s, first + i, row.values[i]);
        }
    }

    // The rows of the batch into pelerin_readings, in one statement.
    void AddBatch() {
        if (!batch_.which.empty()) {
            Statement& s = Prepared(
                kAddReadings,
                "INSERT INTO pelerin_readings (group_id, time, n, sequence, form, status, value1, "
                "value2, value3, value4, value5, value6, value7, value8, line) SELECT group_id, "
                "time, n, sequence, form, status, value1, value2, value3, value4, value5, value6, "
                "value7, value8, line FROM pelerin_row_source");
            Run(s);
        }
        batch_.which.clear();
        batch_.texts.clear();
    }

    // The highest n the group holds for the times of `rows`, and for rows without a time.
    StoredNumbers StoredNumbersOf(int64_t group_id, const std::vector<LineRow>& rows) {
        StoredNumbers stored;
        const TimeSpan span = TimeSpanOf(rows);
        if (!span.first.empty()) {
            Statement& s = Prepared(kHighest,
                                    "SELECT time, MAX(n) FROM pelerin_readings WHERE group_id = ? "
                                    "AND time BETWEEN ? AND ? GROUP BY time");
            sqlite3_bind_int64(s.get(), 1, group_id);
            BindStaticText(s, 2, span.first);
            BindStaticText(s, 3, span.last);
            while (Step(s)) {
                stored.highest.emplace(Text(s, 0), sqlite3_column_int(s.get(), 1));
            }
        }
        if (std::any_of(rows.begin(), rows.end(), [](const LineRow& row) { return !row.timed; })) {
            Statement& s = Prepared(kHighestUntimed,
                                    "SELECT COALESCE(MAX(n), -1) FROM pelerin_untimed WHERE "
                                    "group_id = ?");
            sqlite3_bind_int64(s.get(), 1, group_id);
            if (Step(s)) {
                stored.highest_untimed = sqlite3_column_int(s.get(), 0);
            }
            sqlite3_reset(s.get());
        }
        return stored;
    }

    // Schema 4 keeps the rows of pelerin_lines in pelerin_readings and pelerin_untimed.
    void MoveLines() {
        std::map<int64_t, std::string> stations;
        Statement groups = Prepare("SELECT id, station FROM pelerin_groups");
        while (Step(groups)) {
            stations[sqlite3_column_int64(groups.get(), 0)] = Text(groups, 1);
        }
        LineMover mover(
            std::move(stations),
            [this](int64_t group_id, const std::vector<LineRow>& rows) {
                AddLines(group_id, rows);
            },
            kMoveBatch);
        // In the order the rows stand in the file, which is the quickest to read.
        Statement old = Prepare("SELECT group_id, COALESCE(time, ''), line FROM pelerin_lines");
        while (Step(old)) {
            mover.Take(sqlite3_column_int64(old.get(), 0), Text(old, 2), Text(old, 1));
        }
        mover.Finish();
    }

    // Each system and directory as this pelerin holds it (SchemaUpgradeSteps::respell_names).
    void RespellNames() {
        for (const NameColumnOf& name : kNameColumns) {
            const std::string table = name.table;
            const std::string column = name.column;
            std::vector<std::string> held;
            Statement values = Prepare("SELECT DISTINCT " + column + " FROM " + table);
            while (Step(values)) {
                held.push_back(Text(values, 0));
            }
            values.reset();
            Statement respell =
                Prepare("UPDATE " + table + " SET " + column + " = ? WHERE " + column + " = ?");
            for (const std::string& value : held) {
                const std::string respelled = RespelledName(value);
                if (respelled != value) {
                    BindText(respell, 1, respelled);
                    BindText(respell, 2, value);
                    Run(respell);
                }
            }
        }
    }

    static void BindFileState(Statement& s, int first, const StoredFile& file) {
        sqlite3_bind_int64(s.get(), first, file.stamp.size);
        sqlite3_bind_int64(s.get(), first + 1, file.stamp.mtime_ns);
        sqlite3_bind_int64(s.get(), first + 2, file.stamp.inode);
        sqlite3_bind_int64(s.get(), first + 3, static_cast<sqlite3_int64>(file.digest));
        sqlite3_bind_int(s.get(), first + 4, file.december_before ? 1 : 0);
        // Every state the mirror saves has dated its file's lines.
        sqlite3_bind_int64(s.get(), first + 5,
                           static_cast<sqlite3_int64>(file.years_digest.value_or(0)));
    }
    static std::string Text(Statement& s, int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), column));
        return text == nullptr
                   ? std::string()
                   : std::string(text, static_cast<size_t>(sqlite3_column_bytes(s.get(), column)));
    }
    static std::optional<int> Int(Statement& s, int column) {
        if (sqlite3_column_type(s.get(), column) == SQLITE_NULL) {
            return std::nullopt;
        }
        return sqlite3_column_int(s.get(), column);
    }

    void LookAtSchema() {
        Statement table = Prepare(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'pelerin_schema'");
        const bool made = Step(table) && sqlite3_column_int(table.get(), 0) > 0;
        table.reset();
        int found = 0;
        if (made) {
            Statement version = Prepare("SELECT MAX(version) FROM pelerin_schema");
            found = Step(version) ? sqlite3_column_int(version.get(), 0) : 0;
        }
        if (found > kSchemaVersion) {
            RefuseLaterSchema(found);
        }
        if (found < kSchemaVersion) {
            throw StoreError("SQLite database " + path_ +
                                 (found == 0 ? std::string(" holds no tables of pelerin yet")
                                             : " has schema " + std::to_string(found) +
                                                   ", older than this pelerin's " +
                                                   std::to_string(kSchemaVersion)) +
                                 ": a run of this pelerin that mirrors, or pelerin --sync, " +
                                 (found == 0 ? "makes" : "upgrades") + " it",
                             true);
        }
    }

    [[noreturn]] void RefuseLaterSchema(int found) const {
        throw StoreError("SQLite database " + path_ + " has schema " + std::to_string(found) +
                             ", this pelerin knows " + std::to_string(kSchemaVersion) +
                             ": a pelerin of that schema or later mirrors into it",
                         true);
    }

    void MakeSchema() {
        Execute("BEGIN IMMEDIATE");
        try {
            Execute("CREATE TABLE IF NOT EXISTS pelerin_schema (version INTEGER NOT NULL)");
            Statement version = Prepare("SELECT MAX(version) FROM pelerin_schema");
            const int found = Step(version) ? sqlite3_column_int(version.get(), 0) : 0;
            version.reset();
            if (found > kSchemaVersion) {
                RefuseLaterSchema(found);
            }
            const SchemaUpgradeSteps upgrade = SchemaUpgrade(found, kTypes);
            if (!upgrade.Empty()) {
                Execute(upgrade.before);
                if (upgrade.move_lines) {
                    MoveLines();
                    FaultPoint();
                    if (upgrade.respell_names) {
                        RespellNames();
                    }
                    // Dropping the old table frees every page of it: written over with zeros
                    // where SQLite deletes securely, which takes minutes for a large history
                    // that the files hold anyway.
                    Statement secure = Prepare("PRAGMA secure_delete");
                    const int was = Step(secure) ? sqlite3_column_int(secure.get(), 0) : 0;
                    secure.reset();
                    Execute("PRAGMA secure_delete=OFF");
                    Execute(upgrade.after);
                    Execute("PRAGMA secure_delete=" + std::to_string(was));
                } else {
                    if (upgrade.respell_names) {
                        RespellNames();
                    }
                    Execute(upgrade.after);
                }
                FaultPoint();
            }
            Execute("COMMIT");
        } catch (...) {
            Rollback();
            throw;
        }
    }

    const std::string kLinesSql =
        "SELECT l.time, l.n, " + LineSql(kTypes, "l", "g") +
        " FROM pelerin_readings l JOIN pelerin_groups g ON g.id = l.group_id WHERE l.group_id = ?1 "
        "UNION ALL SELECT '', n, line FROM pelerin_untimed WHERE group_id = ?1";
    std::string path_;
    // What the connection's table of rows to insert reads; it outlives the connection.
    RowBatch batch_;
    std::unique_ptr<sqlite3, DatabaseCloser> db_;
    Statement statements_[kSlots];
};

}  // namespace

std::unique_ptr<StationStore> OpenSqliteStore(const std::string& path, int busy_timeout_ms,
                                              StoreAccess access) {
    return std::make_unique<SqliteStore>(path, busy_timeout_ms, access);
}

}  // namespace pelerin
