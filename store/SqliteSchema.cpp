/*
 * Checks or brings about the schema version that this program works with. A reader only compares
 * the stored version with kSchemaVersion and throws if they differ. A writer runs UpgradeSchema
 * inside one transaction, through a session that carries out its statements on the SQLite
 * connection.
 */
#include "store/SqliteConnection.h"

#include "store/SchemaUpgrade.h"
#include "store/StoreError.h"

namespace pelerin {

namespace {

[[noreturn]] void RefuseLater(const SqliteConnection& connection, int found) {
    throw StoreError("SQLite database " + connection.Path() + LaterSchemaState(found) +
                         ": a pelerin of that schema or later mirrors into it",
                     true);
}

class SqliteSchemaSession final : public SchemaSession {
  public:
    explicit SqliteSchemaSession(SqliteConnection& connection) : c_(connection) {}

    void Execute(const std::string& statements) override { c_.Execute(statements); }
    void Execute(const std::string& statement, const std::string& first,
                 const std::string& second) override {
        // $1 and $2 are SQLite's parameters 1 and 2, in the order they stand.
        Statement s = c_.Prepare(statement);
        c_.BindText(s, 1, first);
        c_.BindText(s, 2, second);
        c_.Run(s);
    }
    // The one `row` reads whatever the statement stands on, so it shows the new row after each
    // step, and `take` must not keep it for later.
    void ForEachRow(const std::string& select,
                    const std::function<void(const ResultRow& row)>& take) override {
        Statement s = c_.Prepare(select);
        const SqliteRow row(s);
        while (c_.Step(s)) {
            take(row);
        }
    }
    [[noreturn]] void RefuseLaterSchema(int found) override { RefuseLater(c_, found); }
    void Finish(const std::string& after, bool drops_lines) override {
        if (!drops_lines) {
            c_.Execute(after);
            return;
        }
        // Dropping the old table frees every page of it: written over with zeros where SQLite
        // deletes securely, which takes minutes for a large history that the files hold anyway.
        Statement secure = c_.Prepare("PRAGMA secure_delete");
        const int was = c_.Step(secure) ? sqlite3_column_int(secure.get(), 0) : 0;
        secure.reset();
        c_.Execute("PRAGMA secure_delete=OFF");
        c_.Execute(after);
        c_.Execute("PRAGMA secure_delete=" + std::to_string(was));
    }

  private:
    SqliteConnection& c_;
};

}  // namespace

void CheckSqliteSchema(SqliteConnection& connection) {
    // The table is looked for first, because preparing a SELECT from a table that does not exist
    // fails. A missing table and an empty one, whose MAX is NULL, both count as version 0.
    Statement table = connection.Prepare(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'pelerin_schema'");
    const bool made = connection.Step(table) && sqlite3_column_int(table.get(), 0) > 0;
    table.reset();
    int found = 0;
    if (made) {
        Statement version = connection.Prepare("SELECT MAX(version) FROM pelerin_schema");
        found = connection.Step(version) ? sqlite3_column_int(version.get(), 0) : 0;
    }
    // Only an equal version passes. Version 0 is reported as a schema still to be made, any other
    // lower one as a schema to upgrade.
    if (found > kSchemaVersion) {
        RefuseLater(connection, found);
    }
    if (found < kSchemaVersion) {
        throw StoreError("SQLite database " + connection.Path() + EarlierSchemaState(found) +
                             ": a run of this pelerin that mirrors, or pelerin --sync, " +
                             (found == 0 ? "makes" : "upgrades") + " it",
                         true);
    }
}

void MakeSqliteSchema(SqliteConnection& connection, const LineMover::AddLines& add_lines) {
    // The write lock is taken before the version is looked at, so two writers cannot both upgrade
    // from the same state. It stands outside the try, since a failed BEGIN leaves nothing to roll
    // back.
    connection.Execute("BEGIN IMMEDIATE");
    try {
        SqliteSchemaSession session(connection);
        UpgradeSchema(session, kSqliteTypes, add_lines);
        connection.Execute("COMMIT");
    } catch (...) {
        // Undoes every step of the upgrade, also when the COMMIT itself fails. Rollback does not
        // throw, so the caller gets the first error.
        connection.Rollback();
        throw;
    }
}

}  // namespace pelerin
