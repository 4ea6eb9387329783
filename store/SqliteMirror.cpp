/*
 * Keeps the mirror's side of the station database in SQLite: the directories and files seen, the
 * groups and their lines. Each method takes its statement from a slot, binds it and runs it
 * through the shared connection. Lines with a time go in by batches: AddLines fills the
 * connection's RowBatch, and one INSERT ... SELECT reads it back through the table
 * pelerin_row_source. Lines without a time are inserted one by one into a table of their own. New
 * rows are numbered from the highest numbers the group already holds, so those are read before
 * anything is inserted.
 */
#include "store/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "store/ColumnText.h"
#include "store/RowNumbers.h"
#include "store/StoreRooms.h"

namespace pelerin {

namespace {

// Rows that one statement inserts at most.
constexpr size_t kBatchRows = 65536;

// The statements and the batch are shared state: a second use of a slot resets the statement under
// whoever still reads from it, so a method takes all it needs from a result before it returns.
class SqliteMirror final : public MirrorStore {
  public:
    explicit SqliteMirror(SqliteConnection& connection)
        : c_(connection), batch_(connection.Batch()) {}

    std::vector<std::string> Directories(const std::string& system) override {
        Statement& s =
            Prepared(kDirectories, "SELECT path FROM pelerin_directories WHERE system = ?");
        c_.BindName(s, 1, system);
        std::vector<std::string> paths;
        while (c_.Step(s)) {
            paths.push_back(Text(s, 0));
        }
        return paths;
    }

    void AddDirectory(const std::string& system, const std::string& path) override {
        Statement& s =
            Prepared(kAddDirectory, "INSERT INTO pelerin_directories (system, path) VALUES (?, ?)");
        c_.BindName(s, 1, system);
        c_.BindName(s, 2, path);
        c_.Run(s);
    }

    // Columns are read by position, so the order in the SELECT and the indices below must change
    // together.
    std::vector<StoredFile> Files(const std::string& system) override {
        Statement& s = Prepared(kFiles,
                                "SELECT id, directory, name, station, size, mtime_ns, inode, "
                                "digest, december_before, years_digest FROM pelerin_files WHERE "
                                "system = ?");
        c_.BindName(s, 1, system);
        std::vector<StoredFile> files;
        while (c_.Step(s)) {
            StoredFile file;
            file.id = sqlite3_column_int64(s.get(), 0);
            file.directory = Text(s, 1);
            file.name = FromColumn(Text(s, 2));
            file.station = FromColumn(Text(s, 3));
            file.stamp = {sqlite3_column_int64(s.get(), 4), sqlite3_column_int64(s.get(), 5),
                          sqlite3_column_int64(s.get(), 6)};
            // SQLite has only signed 64-bit integers, so a digest is stored with the same bits as
            // a signed number and cast back here: a digest with all bits set is kept as -1.
            file.digest = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 7));
            file.december_before = sqlite3_column_int(s.get(), 8) != 0;
            // sqlite3_column_int64 gives 0 for NULL, so the type is asked first to tell an absent
            // digest from one that is 0.
            if (sqlite3_column_type(s.get(), 9) != SQLITE_NULL) {
                file.years_digest = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 9));
            }
            files.push_back(std::move(file));
        }
        return files;
    }

    // Parameters 1 to 4 say which file it is, and BindFileState fills 5 to 10. The rowid must be
    // asked for straight after the insert, since the next insert on the connection replaces it.
    int64_t AddFile(const std::string& system, const StoredFile& file) override {
        Statement& s = Prepared(kAddFile,
                                "INSERT INTO pelerin_files (system, directory, name, station, "
                                "size, mtime_ns, inode, digest, december_before, years_digest) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        c_.BindName(s, 1, system);
        c_.BindName(s, 2, file.directory);
        c_.BindColumn(s, 3, file.name);
        c_.BindColumn(s, 4, file.station);
        BindFileState(s, 5, file);
        c_.Run(s);
        return sqlite3_last_insert_rowid(c_.Db());
    }

    void UpdateFile(const StoredFile& file) override {
        Statement& s = Prepared(kUpdateFile,
                                "UPDATE pelerin_files SET size = ?, mtime_ns = ?, inode = ?, "
                                "digest = ?, december_before = ?, years_digest = ? WHERE id = ?");
        // The state takes parameters 1 to 6, which leaves 7 for the id.
        BindFileState(s, 1, file);
        sqlite3_bind_int64(s.get(), 7, file.id);
        c_.Run(s);
    }

    void RemoveFile(int64_t id) override {
        Statement& file = Prepared(kRemoveFile, "DELETE FROM pelerin_files WHERE id = ?");
        sqlite3_bind_int64(file.get(), 1, id);
        c_.Run(file);
    }

    // Finds the group's id, or adds the group and returns the new one. Looking and adding are two
    // statements, so it takes a write transaction around both to keep another connection from
    // adding the same group in between.
    int64_t Group(const std::string& system, const std::string& directory,
                  const std::string& station) override {
        Statement& find = Prepared(kGroup,
                                   "SELECT id FROM pelerin_groups WHERE system = ? AND "
                                   "directory = ? AND station = ?");
        c_.BindName(find, 1, system);
        c_.BindName(find, 2, directory);
        c_.BindColumn(find, 3, station);
        if (c_.Step(find)) {
            const int64_t id = sqlite3_column_int64(find.get(), 0);
            // The search stops at its first row, and a statement left there would keep its read of
            // the database open until the slot's next use.
            sqlite3_reset(find.get());
            return id;
        }
        Statement& add = Prepared(
            kAddGroup, "INSERT INTO pelerin_groups (system, directory, station) VALUES (?, ?, ?)");
        c_.BindName(add, 1, system);
        c_.BindName(add, 2, directory);
        c_.BindColumn(add, 3, station);
        c_.Run(add);
        return sqlite3_last_insert_rowid(c_.Db());
    }

    // Readings are rendered back into lines by the SQL itself, while untimed rows come with an
    // empty time. RemoveLines uses that empty time to choose the table, so rows given here can be
    // passed to it as they are.
    std::vector<StoredLine> Lines(int64_t group_id) override {
        Statement& s = Prepared(kLines, kLinesSql.c_str());
        sqlite3_bind_int64(s.get(), 1, group_id);
        std::vector<StoredLine> lines;
        while (c_.Step(s)) {
            lines.push_back({Text(s, 0), sqlite3_column_int(s.get(), 1), Text(s, 2)});
        }
        return lines;
    }

    void AddLines(int64_t group_id, const std::vector<LineRow>& rows) override {
        if (rows.empty()) {
            return;
        }
        // The numbers are settled for all rows at once and before the first insert; numbers[i]
        // belongs to rows[i], whatever order the rows are written in.
        const std::vector<int32_t> numbers = NumberRows(rows, StoredNumbersOf(group_id, rows));
        batch_.group_id = group_id;
        batch_.rows = &rows;
        batch_.numbers = &numbers;
        for (const size_t i : TimedInKeyOrder(rows)) {
            const LineRow& row = rows[i];
            // The batch keeps indices into `rows`, not copies, so `rows` must stay unchanged until
            // the last batch has run.
            batch_.which.push_back(i);
            // `texts` gets one entry for each entry of `which`, so that both share a position. It
            // stays empty unless a whole row's line has to be converted, and the row source then
            // reads the line from the row itself.
            batch_.texts.emplace_back();
            if (row.whole && !row.database_text && !IsPlainText(row.line)) {
                batch_.texts.back() = DatabaseText(row.line);
            }
            // With 70000 timed rows, 65536 go in here and the other 4464 with the call after the
            // loops. With exactly 65536, that last call finds nothing to insert.
            if (batch_.which.size() == kBatchRows) {
                AddBatch();
            }
        }
        // The line is bound without a copy and may lie in this string, so it is declared outside
        // the loop and left alone until the row's insert has run.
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
            // The values take parameters 5 to 12, so the line is parameter 5 + 8 = 13.
            c_.BindStaticText(s, 5 + kValueColumns, RowText(row, scratch));
            c_.Run(s);
        }
        AddBatch();
        // `rows` belongs to the caller and `numbers` ends with this call, so the batch, which
        // lives as long as the connection, lets go of both.
        batch_.rows = nullptr;
        batch_.numbers = nullptr;
    }

    // An untimed row is found by group and n alone. A reading needs its time as well, because n is
    // counted separately for each time of a group.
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
                c_.BindText(s, 3, row.time);
            }
            c_.Run(s);
        }
    }

  private:
    // A slot stands for one SQL text: Prepared ignores the text once the slot is filled, so two
    // different statements must not share one. kSlots sizes the array and has to stay last.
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

    // The statement of a slot, prepared once and reset for another use.
    Statement& Prepared(Slot slot, const char* sql) {
        Statement& statement = statements_[slot];
        if (!statement) {
            statement = c_.Prepare(sql);
        } else {
            sqlite3_reset(statement.get());
            // A reset keeps the old bindings. Clearing them turns a parameter that is not bound
            // again into NULL, and drops pointers to static texts of an earlier call that may be
            // gone by now.
            sqlite3_clear_bindings(statement.get());
        }
        return statement;
    }

    static void BindValues(Statement& s, int first, const LineRow& row) {
        for (int i = 0; i < kValueColumns; ++i) {
            BindInt(s, first + i, row.values[i]);
        }
    }

    // The rows of the batch into pelerin_readings, in one statement.
    void AddBatch() {
        // Running the insert makes SQLite call back into the row source, which walks `which` from
        // its start. Only `which` and `texts` are emptied afterwards; the group, rows and numbers
        // stay set for the next batch of the same AddLines.
        if (!batch_.which.empty()) {
            Statement& s = Prepared(
                kAddReadings,
                "INSERT INTO pelerin_readings (group_id, time, n, sequence, form, status, value1, "
                "value2, value3, value4, value5, value6, value7, value8, line) SELECT group_id, "
                "time, n, sequence, form, status, value1, value2, value3, value4, value5, value6, "
                "value7, value8, line FROM pelerin_row_source");
            c_.Run(s);
        }
        batch_.which.clear();
        batch_.texts.clear();
    }

    // The highest n the group holds for the times of `rows`, and for rows without a time.
    StoredNumbers StoredNumbersOf(int64_t group_id, const std::vector<LineRow>& rows) {
        StoredNumbers stored;
        // One query over the whole span replaces one for each time. It may also bring times that
        // no new row has: rows at 10:00 and 12:00 fetch a stored 11:00 too. An empty first time
        // means there is no span to ask about.
        const TimeSpan span = TimeSpanOf(rows);
        if (!span.first.empty()) {
            Statement& s = Prepared(kHighest,
                                    "SELECT time, MAX(n) FROM pelerin_readings WHERE group_id = ? "
                                    "AND time BETWEEN ? AND ? GROUP BY time");
            sqlite3_bind_int64(s.get(), 1, group_id);
            c_.BindStaticText(s, 2, span.first);
            c_.BindStaticText(s, 3, span.last);
            while (c_.Step(s)) {
                stored.highest.emplace(Text(s, 0), sqlite3_column_int(s.get(), 1));
            }
        }
        // MAX over no rows is NULL, which would read as 0, the same as a stored row numbered 0.
        // COALESCE makes it -1, so an empty group can be told apart.
        if (std::any_of(rows.begin(), rows.end(), [](const LineRow& row) { return !row.timed; })) {
            Statement& s = Prepared(kHighestUntimed,
                                    "SELECT COALESCE(MAX(n), -1) FROM pelerin_untimed WHERE "
                                    "group_id = ?");
            sqlite3_bind_int64(s.get(), 1, group_id);
            if (c_.Step(s)) {
                stored.highest_untimed = sqlite3_column_int(s.get(), 0);
            }
            // Only one step was taken, so the statement is not yet at its end and is reset by
            // hand.
            sqlite3_reset(s.get());
        }
        return stored;
    }

    // Fills six parameters in a row from `first`: size, mtime_ns, inode, digest, december_before,
    // years_digest. The INSERT and the UPDATE both have to name these columns in this order.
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

    // LineSql is told the aliases l and g, so the FROM clause must use the same ones. ?1 stands in
    // both halves, so the group is bound once.
    const std::string kLinesSql =
        "SELECT l.time, l.n, " + LineSql(kSqliteTypes, "l", "g") +
        " FROM pelerin_readings l JOIN pelerin_groups g ON g.id = l.group_id WHERE l.group_id = ?1 "
        "UNION ALL SELECT '', n, line FROM pelerin_untimed WHERE group_id = ?1";
    SqliteConnection& c_;
    RowBatch& batch_;
    // Null until a slot is first used, then kept for the life of the mirror.
    Statement statements_[kSlots];
};

}  // namespace

std::unique_ptr<MirrorStore> OpenMirror(SqliteConnection& connection) {
    return std::make_unique<SqliteMirror>(connection);
}

}  // namespace pelerin
