// A connection to the SQLite file of the station database: its opening, the errors it throws
// and its transactions, and the statements that the stores by role run through it.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/LineMover.h"
#include "store/LineRow.h"
#include "store/ResultRow.h"
#include "store/Schema.h"
#include "store/SqliteRowSource.h"
#include "store/StationStore.h"

namespace pelerin {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

inline const SchemaTypes kSqliteTypes = {
    false, "INTEGER", "TEXT", "REAL", "INTEGER", "datetime(", ", 'unixepoch')", " WITHOUT ROWID"};

class SqliteConnection final : public StoreTransactions {
  public:
    // A reader's connection has looked at the schema once it is open.
    SqliteConnection(const std::string& path, int busy_timeout_ms, StoreAccess access);

    void Begin(const std::string&) override { Execute("BEGIN IMMEDIATE"); }
    void Commit() override { Execute("COMMIT"); }
    void Rollback() noexcept override;

    const std::string& Path() const { return path_; }
    sqlite3* Db() const { return db_.get(); }
    // What the connection's table of rows to insert reads.
    RowBatch& Batch() { return batch_; }

    [[noreturn]] void Fail(const std::string& what) const;
    void Execute(const std::string& sql);
    Statement Prepare(const std::string& sql);
    bool Step(Statement& s);
    void Run(Statement& s);

    void BindText(Statement& s, int index, const std::string& text);
    // A station code or a file name, in the database's UTF-8.
    void BindColumn(Statement& s, int index, const std::string& cp1252);
    // A system or a directory.
    void BindName(Statement& s, int index, const std::string& name);
    // For a text that outlives the statement's next step.
    void BindStaticText(Statement& s, int index, std::string_view text);

  private:
    void Open(const std::string& name, int flags, int busy_timeout_ms, const char* vfs = nullptr);
    void OpenToRead(int busy_timeout_ms);
    void OpenUri(const std::string& parameters, int busy_timeout_ms);
    void ClearReadersLeftovers();

    struct DatabaseCloser {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };

    std::string path_;
    // It outlives the connection.
    RowBatch batch_;
    std::unique_ptr<sqlite3, DatabaseCloser> db_;
};

void BindInt(Statement& s, int index, const std::optional<int>& value);
std::string Text(Statement& s, int column);
std::optional<int> Int(Statement& s, int column);

class SqliteRow final : public ResultRow {
  public:
    explicit SqliteRow(Statement& s) : s_(s) {}
    bool IsNull(int column) const override {
        return sqlite3_column_type(s_.get(), column) == SQLITE_NULL;
    }
    std::string Text(int column) const override { return pelerin::Text(s_, column); }
    int64_t Number(int column) const override { return sqlite3_column_int64(s_.get(), column); }
    double Real(int column) const override { return sqlite3_column_double(s_.get(), column); }

  private:
    Statement& s_;
};

// A reader's look at the schema: it must be this pelerin's.
void CheckSqliteSchema(SqliteConnection& connection);
// A writer's: made, or upgraded to this pelerin's; `add_lines` writes the rows moved.
void MakeSqliteSchema(SqliteConnection& connection, const LineMover::AddLines& add_lines);

}  // namespace pelerin
