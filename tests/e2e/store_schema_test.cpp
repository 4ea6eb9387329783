// A database that the pelerin of schema 1 made and filled (tests/data/store/): the first run of
// this one upgrades it in place, loses no row and dates every row again by the year notes and
// the files, in SQLite and in PostgreSQL.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "store/PostgresStore.h"
#include "store/Schema.h"
#include "store/SqliteStore.h"
#include "store_support.h"
#include "support/Postgres.h"
#include "turn_of_year_support.h"

namespace pelerin {
namespace {

// What the pelerin of schema 1 made of C01's January lines, and of E01's December in the new
// year's archive: the one wrong, the other right by the old rule for such December lines.
TEST(SchemaUpgrade, TheFixtureHoldsWhatThePelerinOfSchemaOneDatedWrongly) {
    const MirrorRows rows = SqliteRows(kVersionOne + "/sys.sqlite", kVersionOne);
    EXPECT_EQ(
        rows.count({"DATA2026", R("C01", "0001", "01-01", "01:00", 1).line, "2026-01-01 01:00:00"}),
        1U);
    EXPECT_EQ(
        rows.count({"DATA2027", R("E01", "0004", "15-12", "10:00", 4).line, "2026-12-15 10:00:00"}),
        1U);
    EXPECT_EQ(rows, RowsOfFiles(kVersionOne, {"DATA2026", "DATA2027"},
                                {{"DATA2027/E0127000.dat", 2026}}));
    EXPECT_EQ(SqliteValue(kVersionOne + "/sys.sqlite", "SELECT MAX(version) FROM pelerin_schema"),
              "1");
}

struct Engine {
    const char* legend;
    // Puts the database of schema 1 in place; the run's --database, or none for the file
    // beside the system file.
    std::function<std::vector<std::string>(const TempDir&)> load;
    std::function<std::string(const TempDir&)> version;
    std::function<MirrorRows(const TempDir&)> rows;
};

TEST(SchemaUpgrade, TheFirstRunUpgradesADatabaseOfSchemaOneAndDatesItsRowsAgain) {
    PostgresServer server;
    std::vector<Engine> engines = {
        {"SQLite", [](const TempDir&) { return std::vector<std::string>{}; },
         [](const TempDir& dir) {
             return SqliteValue(dir / "sys.sqlite", "SELECT MAX(version) FROM pelerin_schema");
         },
         [](const TempDir& dir) { return SqliteRows(dir / "sys.sqlite", dir.Path()); }}};
    if (server.WhyNot().empty()) {
        engines.push_back(
            {"PostgreSQL",
             [&server](const TempDir& dir) {
                 std::filesystem::remove(dir / "sys.sqlite");
                 const ProcessResult loaded = server.SqlFile(kVersionOne + "-postgres.sql");
                 EXPECT_EQ(loaded.exit_code, 0) << loaded.err;
                 return std::vector<std::string>{"--database", server.Url()};
             },
             [&server](const TempDir&) {
                 return server.Sql("SELECT MAX(version) FROM pelerin_schema").out;
             },
             [&server](const TempDir& dir) { return PostgresRows(server.Url(), dir.Path()); }});
    } else {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
    }
    for (const Engine& engine : engines) {
        SCOPED_TRACE(engine.legend);
        TempDir dir;
        CopyVersionOne(dir);
        std::vector<std::string> run = engine.load(dir);
        EXPECT_EQ(engine.version(dir).substr(0, 1), "1");
        const size_t before = engine.rows(dir).size();
        ASSERT_EQ(before, 19U);

        // The next transfer files into DATA2027 only: what the run re-dates in DATA2026 it
        // finds by reading again every file that the old pelerin mirrored.
        RecordSecondOfTheYear(dir);
        run.insert(run.end(), {"sys", "P"});
        const ProcessResult upgraded = RunPelerin(dir, run);
        EXPECT_EQ(upgraded.exit_code, 0) << upgraded.err;
        EXPECT_EQ(engine.version(dir).substr(0, 1), std::to_string(kSchemaVersion));
        const MirrorRows rows = engine.rows(dir);
        EXPECT_EQ(rows.size(), before + SecondTransferOfTheYear().size());
        // C01's January lines in the old year's archive stand in the rawdata file of 27001;
        // E01's December lines in the new year's archive are the year before's as ever.
        EXPECT_EQ(rows,
                  RowsOfFiles(dir.Path(), {"DATA2026", "DATA2027"},
                              {{"DATA2026/C0126000.dat", 2027}, {"DATA2027/E0127000.dat", 2026}}));
    }
}

// Every column of every row of the readings, as text: the move from schema 3 must leave each
// row as it stood.
const char kEveryColumn[] =
    "SELECT system || '|' || station || '|' || COALESCE(CAST(time AS TEXT), '-') || '|' || "
    "COALESCE(CAST(sequence AS TEXT), '-') || '|' || COALESCE(CAST(value1 AS TEXT), '-') || '|' "
    "|| COALESCE(CAST(value2 AS TEXT), '-') || '|' || COALESCE(CAST(value3 AS TEXT), '-') || '|' "
    "|| COALESCE(CAST(value4 AS TEXT), '-') || '|' || COALESCE(CAST(value5 AS TEXT), '-') || '|' "
    "|| COALESCE(CAST(value6 AS TEXT), '-') || '|' || COALESCE(CAST(value7 AS TEXT), '-') || '|' "
    "|| COALESCE(CAST(value8 AS TEXT), '-') || '|' || COALESCE(CAST(status AS TEXT), '-') || '|' "
    "|| line || '|' || directory FROM readings ORDER BY 1";

std::multiset<std::string> SqliteReadings(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, kEveryColumn, -1, &s, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    std::multiset<std::string> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        rows.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

std::multiset<std::string> PostgresReadings(const PostgresServer& server,
                                            const std::string& database = "postgres") {
    const ProcessResult result =
        server.Sql(std::string("COPY (") + kEveryColumn + ") TO STDOUT", database);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::multiset<std::string> rows;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        rows.insert(line);
    }
    return rows;
}

// Lines of every kind a row must keep (tests/data/store/v3/): two lines of one time and
// sequence number, one line twice in a file and once more in its month file, lines without a
// time that can be read, a NUL and a byte above 127, a station code other than the file's, more
// values than columns, a minus before zero, an empty line. The first use of this pelerin moves
// them into its rows, and every column of every row reads as before, in both engines.
TEST(SchemaUpgrade, EveryRowOfSchemaThreeKeepsEveryColumnInTheCompactRows) {
    const std::string fixture = std::string(PELERIN_TEST_DATA_DIR) + "/store/v3";
    {
        SCOPED_TRACE("SQLite");
        TempDir dir;
        std::filesystem::copy(fixture, dir.Path(), std::filesystem::copy_options::recursive);
        const std::multiset<std::string> before = SqliteReadings(dir / "sys.sqlite");
        ASSERT_EQ(before.size(), 18U);
        OpenSqliteStore(dir / "sys.sqlite");
        EXPECT_EQ(SqliteValue(dir / "sys.sqlite", "SELECT MAX(version) FROM pelerin_schema"),
                  std::to_string(kSchemaVersion));
        EXPECT_EQ(SqliteReadings(dir / "sys.sqlite"), before);
        EXPECT_EQ(SqliteValue(dir / "sys.sqlite",
                              "SELECT COUNT(*) FROM sqlite_master WHERE name = 'pelerin_lines'"),
                  "0");
        // Only the lines that their fields do not give back keep their text.
        EXPECT_EQ(SqliteValue(dir / "sys.sqlite",
                              "SELECT COUNT(*) FROM pelerin_readings WHERE line IS NULL"),
                  "10");
        // A new database takes the same rows from the files.
        std::filesystem::remove(dir / "sys.sqlite");
        const ProcessResult synced = RunPelerin(dir, {"--sync", "sys"});
        EXPECT_EQ(synced.exit_code, 0) << synced.err;
        EXPECT_EQ(SqliteReadings(dir / "sys.sqlite"), before);
    }
    PostgresServer server;
    if (!server.WhyNot().empty()) {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
        return;
    }
    SCOPED_TRACE("PostgreSQL");
    const ProcessResult loaded = server.SqlFile(fixture + "-postgres.sql");
    ASSERT_EQ(loaded.exit_code, 0) << loaded.err;
    const std::multiset<std::string> before = PostgresReadings(server);
    ASSERT_EQ(before.size(), 18U);
    OpenPostgresStore(server.Url());
    EXPECT_EQ(server.Sql("SELECT MAX(version) FROM pelerin_schema").out.substr(0, 1),
              std::to_string(kSchemaVersion));
    EXPECT_EQ(PostgresReadings(server), before);
    TempDir dir;
    std::filesystem::copy(fixture, dir.Path(), std::filesystem::copy_options::recursive);
    ASSERT_EQ(server.Sql("CREATE DATABASE fresh").exit_code, 0);
    const ProcessResult synced =
        RunPelerin(dir, {"--database", server.Url("fresh"), "--sync", "sys"});
    EXPECT_EQ(synced.exit_code, 0) << synced.err;
    EXPECT_EQ(PostgresReadings(server, "fresh"), before);
}

// The series of one station over the last 30 days, as the README asks for it.
const char kSqliteSeries[] =
    "SELECT time, value2 FROM readings WHERE system = 'sys' AND station = 'K01' AND time >= "
    "datetime('now', 'localtime', '-30 days') ORDER BY time";
const char kPostgresSeries[] =
    "SELECT time, value2 FROM readings WHERE system = 'sys' AND station = 'K01' AND time >= "
    "localtimestamp - interval '30 days' ORDER BY time";

// A station's time range on the view is a range search on the key of the readings, in both
// engines (PostgreSQL told to plan as for a table too large to read whole).
TEST(ReadingsView, AStationsTimeRangeIsARangeSearchOnTheKey) {
    TempDir dir;
    std::filesystem::copy(std::string(PELERIN_TEST_DATA_DIR) + "/store/v3", dir.Path(),
                          std::filesystem::copy_options::recursive);
    OpenSqliteStore(dir / "sys.sqlite");
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir / "sys.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + kSqliteSeries).c_str(),
                                 -1, &s, nullptr),
              SQLITE_OK);
    std::string plan;
    while (sqlite3_step(s) == SQLITE_ROW) {
        plan += reinterpret_cast<const char*>(sqlite3_column_text(s, 3)) + std::string("\n");
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_NE(plan.find("SEARCH l USING PRIMARY KEY (group_id=? AND time>?)"), std::string::npos)
        << plan;

    PostgresServer server;
    if (!server.WhyNot().empty()) {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
        return;
    }
    ASSERT_EQ(RunPelerin(dir, {"--database", server.Url(), "--sync", "sys"}).exit_code, 0);
    const ProcessResult explained =
        server.Sql(std::string("SET enable_seqscan = off; EXPLAIN ") + kPostgresSeries);
    EXPECT_NE(explained.out.find("Index Cond: ((group_id = g.id) AND (\"time\" >= "),
              std::string::npos)
        << explained.out;
}

TEST(SchemaUpgrade, ADatabaseOfALaterSchemaIsRefusedAndTheFilesAreFiledAllTheSame) {
    TempDir dir;
    CopyVersionOne(dir);
    const std::string later = std::to_string(kSchemaVersion + 1);
    SqliteValue(dir / "sys.sqlite",
                "UPDATE pelerin_schema SET version = " + later + " RETURNING version");
    ASSERT_EQ(SqliteValue(dir / "sys.sqlite", "SELECT MAX(version) FROM pelerin_schema"), later);
    RecordSecondOfTheYear(dir);
    const ProcessResult run = RunPelerin(dir, {"sys", "P"});
    EXPECT_EQ(run.exit_code, 79);
    EXPECT_NE(run.err.find("has schema " + later + ", this pelerin knows " +
                           std::to_string(kSchemaVersion)),
              std::string::npos)
        << run.err;
    EXPECT_EQ(dir.Read("DATA2027/C0127000.dat"), CrLf({SecondTransferOfTheYear()[1].line}));
    EXPECT_EQ(SqliteValue(dir / "sys.sqlite", "SELECT MAX(version) FROM pelerin_schema"), later);
}

}  // namespace
}  // namespace pelerin
