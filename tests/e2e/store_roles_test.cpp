// A PostgreSQL database shared by roles of least privilege: an owner that makes the tables, a
// collector that writes rows and a reader that reads them; and the session a mirror runs in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "store/PostgresStore.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store_support.h"
#include "support/Postgres.h"

namespace pelerin {
namespace {

const char kCatchesUp[] = "the next run that reaches it catches up";

// One server for the suite: a cluster takes seconds to make.
class Roles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = std::make_unique<PostgresServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        if (!server_->WhyNot().empty()) {
            GTEST_SKIP() << server_->WhyNot();
        }
    }

    static void Sql(const std::string& statement, const std::string& database = "postgres") {
        const ProcessResult result = server_->Sql(statement, database);
        ASSERT_EQ(result.exit_code, 0) << statement << ": " << result.err;
    }

    static std::unique_ptr<PostgresServer> server_;
};

std::unique_ptr<PostgresServer> Roles::server_;

// The grants of the README, made before the owner's first run so that the tables it makes,
// now and in later versions, are covered.
const char kGrants[] =
    "REVOKE CREATE ON SCHEMA public FROM PUBLIC;"
    "GRANT CREATE, USAGE ON SCHEMA public TO station_owner;"
    "GRANT USAGE ON SCHEMA public TO collector, reader;"
    "ALTER DEFAULT PRIVILEGES FOR ROLE station_owner IN SCHEMA public "
    "GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO collector;"
    "ALTER DEFAULT PRIVILEGES FOR ROLE station_owner IN SCHEMA public "
    "GRANT USAGE ON SEQUENCES TO collector;"
    "ALTER DEFAULT PRIVILEGES FOR ROLE station_owner IN SCHEMA public "
    "GRANT SELECT ON TABLES TO reader;";

struct RoleStep {
    const char* legend;
    std::string sql;  // run first by the superuser, when not empty
    std::vector<Rec> transfer;
    const char* role;
    std::vector<std::string> arguments;
    int exit_code;
    std::string said;  // in the run's standard error, when not empty
};

TEST_F(Roles, AnOwnerMakesTheTablesACollectorWritesRowsAndAReaderReadsThem) {
    Sql("CREATE ROLE station_owner LOGIN; CREATE ROLE collector LOGIN; CREATE ROLE reader LOGIN");
    Sql("CREATE DATABASE station OWNER station_owner");
    Sql(kGrants, "station");
    const std::string current = std::to_string(kSchemaVersion);
    const std::string later = std::to_string(kSchemaVersion + 1);
    const RoleStep steps[] = {
        {"a collector may not make the tables",
         "",
         {R("K01", "0001", "14-03", "10:00", 1)},
         "collector",
         {"sys", "P"},
         79,
         "holds no tables of pelerin yet, and role collector may not make it: the owner of the "
         "tables runs pelerin --sync"},
        {"the owner makes them", "", {}, "station_owner", {"--sync", "sys"}, 0, ""},
        {"the collector mirrors",
         "",
         {R("K01", "0002", "14-03", "10:10", 2)},
         "collector",
         {"sys", "P"},
         0,
         ""},
        {"the reader exports", "", {}, "reader", {"--export", "sys"}, 0, ""},
        {"the reader lists the systems", "", {}, "reader", {"--overview", "o.html"}, 0, ""},
        {"the reader may not mirror",
         "",
         {R("K01", "0003", "14-03", "10:20", 3)},
         "reader",
         {"sys", "P"},
         79,
         "the owner of the tables lets role reader mirror into them with: GRANT USAGE ON SCHEMA "
         "public TO reader; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public "
         "TO reader; GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO reader"},
        {"the collector catches up", "", {}, "collector", {"--sync", "sys"}, 0, ""},
        {"a collector may not upgrade an older schema",
         // What later versions added goes too, so the database is one of version 1.
         "DROP VIEW runs; DROP VIEW station_health; DROP TABLE pelerin_runs; DROP TABLE "
         "pelerin_health; ALTER TABLE pelerin_files DROP COLUMN years_digest; UPDATE "
         "pelerin_schema SET version = 1",
         {},
         "collector",
         {"--sync", "sys"},
         79,
         "has schema 1, older than this pelerin's " + current +
             ", and role collector may not upgrade it"},
        {"nor read it",
         "",
         {},
         "reader",
         {"--export", "sys"},
         79,
         "has schema 1, older than this pelerin's " + current +
             ": the owner of the tables runs pelerin --sync"},
        {"the owner upgrades it", "", {}, "station_owner", {"--sync", "sys"}, 0, ""},
        {"a later schema is refused",
         "UPDATE pelerin_schema SET version = " + later,
         {},
         "collector",
         {"--sync", "sys"},
         79,
         "has schema " + later + ", this pelerin knows " + current},
        {"to a reader too",
         "",
         {},
         "reader",
         {"--export", "sys"},
         79,
         "has schema " + later + ", this pelerin knows " + current},
    };
    TempDir dir;
    PrepareSystem(dir);
    for (const RoleStep& step : steps) {
        SCOPED_TRACE(step.legend);
        if (!step.sql.empty()) {
            Sql(step.sql, "station");
        }
        if (!step.transfer.empty()) {
            WriteTransfer(dir, step.transfer);
        }
        std::vector<std::string> run = {"--database", server_->Url("station", step.role)};
        run.insert(run.end(), step.arguments.begin(), step.arguments.end());
        const ProcessResult result = RunPelerin(dir, run);
        EXPECT_EQ(result.exit_code, step.exit_code) << result.err;
        EXPECT_NE(result.err.find(step.said), std::string::npos) << result.err;
        // A missing right or another schema stays until someone acts on the message.
        EXPECT_EQ(result.err.find(kCatchesUp), std::string::npos) << result.err;
        if (step.arguments[0] == std::string("--export") && step.exit_code == 0) {
            EXPECT_NE(result.out.find("K01,2026-03-14 10:10:00,2,"), std::string::npos)
                << result.out;
        }
    }
    EXPECT_EQ(PostgresRows(server_->Url("station"), dir.Path()), RowsOfFiles(dir.Path(), {"data"}));
}

// A collector that hangs inside its transaction holds its system's lock; the server ends its
// session, and a run that waits for the lock ends as on a time-out, saying why.
TEST_F(Roles, AMirrorsSessionBoundsItsIdleTransactionsAndItsWaitsForALock) {
    Sql("CREATE DATABASE bounds");
    const std::string url = server_->Url("bounds");
    const std::unique_ptr<StationStore> holder = OpenPostgresStore(url, 10, 400);
    EXPECT_EQ(ShowSetting(*holder, "idle_in_transaction_session_timeout"), "1min");
    EXPECT_EQ(ShowSetting(*holder, "lock_timeout"), "300ms");
    const std::unique_ptr<StationStore> reader =
        OpenPostgresStore(url, 10, 400, StoreAccess::kRead);
    EXPECT_EQ(ShowSetting(*reader, "transaction_read_only"), "on");

    holder->Begin("sys");
    const std::unique_ptr<StationStore> waiter = OpenPostgresStore(url, 10, 400);
    try {
        waiter->Begin("sys");
        ADD_FAILURE() << "the lock was taken twice";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("canceling statement due to lock timeout"),
                  std::string::npos)
            << error.what();
    }
    waiter->Rollback();
    holder->Rollback();
}

// A station code and a data directory with bytes of 0x80 and more, as the files spell them:
// UTF-8 in the database, and back to the files' bytes where the mirror matches files to rows.
TEST_F(Roles, CodesAndNamesOfWindows1252AreKeptInUtf8AndMatchedBack) {
    // A database that checks its text, as one made in a UTF-8 locale does.
    Sql("CREATE DATABASE utf8 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
    const struct {
        const char* legend;
        std::vector<std::string> database;
        std::function<std::string(const TempDir&, const std::string&)> value;
    } engines[] = {
        {"SQLite",
         {},
         [](const TempDir& dir, const std::string& query) {
             return SqliteValue(dir / "sys.sqlite", query);
         }},
        {"PostgreSQL",
         {"--database", server_->Url("utf8")},
         [](const TempDir&, const std::string& query) { return server_->Sql(query, "utf8").out; }},
    };
    const std::string data = "m\xE5linger/";
    for (const auto& engine : engines) {
        SCOPED_TRACE(engine.legend);
        TempDir dir;
        PrepareSystem(dir, data);
        const auto run = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), engine.database.begin(), engine.database.end());
            return RunPelerin(dir, arguments);
        };
        WriteTransfer(dir, {R("K01", "0001", "14-03", "10:00", 1)}, data);
        const ProcessResult first = run({"sys", "P"});
        EXPECT_EQ(first.exit_code, 0) << first.err;
        // The logger sends codes of digits and capitals only; an archive laid there by hand
        // (or by an older program) may be named otherwise.
        std::string line = R("K01", "0001", "14-03", "10:00", 1).line;
        line.replace(0, 3,
                     "\xC6"
                     "01");
        dir.Write(data +
                      "\xC6"
                      "0126000.dat",
                  line + "\r\n");
        WriteTransfer(dir, {R("K01", "0002", "14-03", "10:10", 2)}, data);
        const ProcessResult second = run({"sys", "P"});
        EXPECT_EQ(second.exit_code, 0) << second.err;
        EXPECT_EQ(engine.value(dir,
                               "SELECT COUNT(*) || ' ' || MAX(station) || ' ' || "
                               "MIN(directory) FROM readings"),
                  std::string("3 \xC3\x86"
                              "01 m\xC3\xA5linger") +
                      (engine.database.empty() ? "" : "\n"));
        // Every file matched to its rows: nothing to add or remove.
        const ProcessResult sync = run({"--sync", "sys"});
        EXPECT_EQ(sync.exit_code, 0) << sync.err;
        EXPECT_NE(sync.out.find(" 0 rows added, 0 rows removed"), std::string::npos) << sync.out;
        const ProcessResult exported = run({"--export", "sys", "--station",
                                            "\xC3\x86"
                                            "01"});
        EXPECT_EQ(exported.exit_code, 0) << exported.err;
        EXPECT_NE(exported.out.find("\xC3\x86"
                                    "01,2026-03-14 10:00:00,1,"),
                  std::string::npos)
            << exported.out;
    }
}

}  // namespace
}  // namespace pelerin
