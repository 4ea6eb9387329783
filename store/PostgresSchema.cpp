#include "store/PostgresConnection.h"

#include "store/SchemaUpgrade.h"
#include "store/StoreError.h"

namespace pelerin {

namespace {

class PostgresSchemaSession final : public SchemaSession {
  public:
    explicit PostgresSchemaSession(PostgresConnection& connection) : c_(connection) {}

    void Execute(const std::string& statements) override { c_.Command(statements); }
    void Execute(const std::string& statement, const std::string& first,
                 const std::string& second) override {
        c_.Query(statement, {first, second});
    }
    // Through a cursor, so that a large table is held a batch at a time.
    void ForEachRow(const std::string& select,
                    const std::function<void(const ResultRow& row)>& take) override {
        c_.Command("DECLARE schema_rows NO SCROLL CURSOR FOR " + select);
        for (;;) {
            const Result batch = c_.Query("FETCH 10000 FROM schema_rows", {});
            const int count = Pq().PQntuples(batch.get());
            if (count == 0) {
                break;
            }
            for (int row = 0; row < count; ++row) {
                take(PostgresRow(batch.get(), row));
            }
        }
        c_.Command("CLOSE schema_rows");
    }
    [[noreturn]] void RefuseLaterSchema(int found) override {
        throw StoreError("PostgreSQL database " + c_.Name() + LaterSchemaState(found), true);
    }
    void BeforeUpgrade() override {
        // Moving the rows of a large database takes longer than any statement of a run may;
        // it happens once.
        c_.Command("SET LOCAL statement_timeout = 0");
        c_.Command("SET LOCAL idle_in_transaction_session_timeout = 0");
    }

  private:
    PostgresConnection& c_;
};

void MakeSchema(PostgresConnection& connection, const LineMover::AddLines& add_lines) {
    connection.Command("BEGIN");
    try {
        // Two first runs at once must not both make the tables.
        connection.Command("SELECT pg_advisory_xact_lock(" + std::string(kLockClass) + ", 0)",
                           PGRES_TUPLES_OK);
        PostgresSchemaSession session(connection);
        UpgradeSchema(session, kPostgresTypes, add_lines);
        connection.Command("COMMIT");
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

}  // namespace

// The schema is made or upgraded only when it is missing or older than this pelerin's: the
// server checks the right to create in the schema before it looks whether a table exists, so a
// role that may only read or write rows must never be asked to.
void LookAtPostgresSchema(PostgresConnection& connection, const LineMover::AddLines& add_lines) {
    const Result who = connection.Query(
        "SELECT quote_ident(current_user), quote_ident(COALESCE(current_schema(), "
        "'public')), to_regclass('pelerin_schema') IS NOT NULL",
        {});
    connection.KnowRole(Pq().PQgetvalue(who.get(), 0, 0), Pq().PQgetvalue(who.get(), 0, 1));
    int found = 0;
    if (std::string(Pq().PQgetvalue(who.get(), 0, 2)) == "t") {
        const Result version = connection.Query("SELECT MAX(version) FROM pelerin_schema", {});
        found = NumberOf<int>(Pq().PQgetvalue(version.get(), 0, 0)).value_or(0);
    }
    const std::string& name = connection.Name();
    if (found > kSchemaVersion) {
        throw StoreError("PostgreSQL database " + name + LaterSchemaState(found) +
                             ": a pelerin of that schema or later mirrors into it",
                         true);
    }
    if (found == kSchemaVersion) {
        return;
    }
    if (connection.Access() == StoreAccess::kRead) {
        throw StoreError("PostgreSQL database " + name + EarlierSchemaState(found) +
                             ": the owner of the tables runs pelerin --sync with this pelerin "
                             "once",
                         true);
    }
    try {
        MakeSchema(connection, add_lines);
    } catch (const StoreError& error) {
        if (!connection.PrivilegeRefused()) {
            throw;
        }
        // Making tables or altering them is for their owner alone; no grant of rows helps.
        throw StoreError("PostgreSQL database " + name + EarlierSchemaState(found) + ", and role " +
                             connection.Role() + " may not " + (found == 0 ? "make" : "upgrade") +
                             " it: the owner of the tables runs pelerin --sync with this "
                             "pelerin once (" +
                             error.what() + ")",
                         true);
    }
}

}  // namespace pelerin
