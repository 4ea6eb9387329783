// Databases that the pelerins of schemas 1, 3, 4 and 5 made and filled (tests/data/store/): the
// first run of this one upgrades each in place, loses no row and dates every row again by the
// year notes and the files, in SQLite and in PostgreSQL.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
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
    // Puts the fixture's database in place, from its copied directory or its dump `dump` into
    // a database of its own named `name`; the run's --database, or none for the file beside
    // the system file.
    std::function<std::vector<std::string>(const TempDir&, const std::string& dump,
                                           const std::string& name)>
        load;
    // The first value of a statement on that database.
    std::function<std::string(const TempDir&, const std::string& statement)> value;
    std::function<MirrorRows(const TempDir&)> rows;
};

struct OlderDatabase {
    const char* legend;
    std::string fixture;  // tests/data/store/vN: the system and its SQLite file
    // Run on the old database before the run, in SQLite and in PostgreSQL; empty for none.
    std::string sqlite_before;
    std::string postgres_before;
    const char* run_time;  // of the run's clock
    std::function<void(const TempDir&)> next_transfer;
    size_t rows_before;
    size_t rows_added;
    std::vector<std::string> directories;
    std::map<std::string, int> file_years;  // files whose lines are of another year than the name
    std::string runs;  // the run history after the run: how many, and lines removed and given way
};

// The rows of K01 dated a year early, as a rule older than this pelerin's could have dated them.
const char kK01[] = " WHERE group_id = (SELECT id FROM pelerin_groups WHERE station = 'K01')";

TEST(SchemaUpgrade, TheFirstRunUpgradesADatabaseOfAnOlderSchemaAndDatesItsRowsAgain) {
    PostgresServer server;
    std::vector<Engine> engines = {
        {"SQLite",
         [](const TempDir&, const std::string&, const std::string&) {
             return std::vector<std::string>{};
         },
         [](const TempDir& dir, const std::string& statement) {
             return SqliteValue(dir / "sys.sqlite", statement);
         },
         [](const TempDir& dir) { return SqliteRows(dir / "sys.sqlite", dir.Path()); }}};
    std::string database;
    if (server.WhyNot().empty()) {
        engines.push_back({"PostgreSQL",
                           [&server, &database](const TempDir& dir, const std::string& dump,
                                                const std::string& name) {
                               std::filesystem::remove(dir / "sys.sqlite");
                               database = name;
                               EXPECT_EQ(server.Sql("CREATE DATABASE " + name).exit_code, 0);
                               const ProcessResult loaded = server.SqlFile(dump, name);
                               EXPECT_EQ(loaded.exit_code, 0) << loaded.err;
                               return std::vector<std::string>{"--database", server.Url(name)};
                           },
                           [&server, &database](const TempDir&, const std::string& statement) {
                               const std::string out = server.Sql(statement, database).out;
                               return out.substr(0, out.find('\n'));
                           },
                           [&server, &database](const TempDir& dir) {
                               return PostgresRows(server.Url(database), dir.Path());
                           }});
    } else {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
    }
    const OlderDatabase olders[] = {
        // The next transfer files into DATA2027 only: what the run re-dates in DATA2026 it
        // finds by reading again every file that the old pelerin mirrored. C01's January lines
        // in the old year's archive stand in the rawdata file of 27001; E01's December lines in
        // the new year's archive are the year before's as ever.
        {"schema 1, which dated C01's January lines by the year of their archive",
         kVersionOne,
         "",
         "",
         "2027-01-02 06:00:00",
         RecordSecondOfTheYear,
         19,
         SecondTransferOfTheYear().size(),
         {"DATA2026", "DATA2027"},
         {{"DATA2026/C0126000.dat", 2027}, {"DATA2027/E0127000.dat", 2026}},
         "1 0"},
        // The next transfer is K02's alone, so K01's files are read again only because the
        // database is of an older schema.
        {"schema 4, with K01's rows dated as an older rule could have dated them",
         std::string(PELERIN_TEST_DATA_DIR) + "/store/v4",
         std::string("UPDATE pelerin_readings SET time = '2025' || substr(time, 5)") + kK01,
         std::string("UPDATE pelerin_readings SET time = time - interval '1 year'") + kK01,
         "2026-03-14 13:05:00",
         [](const TempDir& dir) {
             WriteTransfer(dir, {R("K02", "0013", "14-03", "12:00", 12),
                                 R("K02", "0014", "14-03", "13:00", 13)});
         },
         24,
         2,
         {"data"},
         {},
         "2 0"},
        // The health keeps nothing of what its run judged by, and the runs no schedule.
        {"schema 5, which kept no settings beside the health",
         std::string(PELERIN_TEST_DATA_DIR) + "/store/v5",
         "",
         "",
         "2026-03-14 13:05:00",
         [](const TempDir& dir) {
             WriteTransfer(dir, {R("K02", "0013", "14-03", "12:00", 12),
                                 R("K02", "0014", "14-03", "13:00", 13)});
         },
         24,
         2,
         {"data"},
         {},
         "2 0"},
    };
    for (const OlderDatabase& older : olders) {
        SCOPED_TRACE(older.legend);
        const std::string found = older.fixture.substr(older.fixture.size() - 1);
        for (const Engine& engine : engines) {
            SCOPED_TRACE(engine.legend);
            TempDir dir;
            std::filesystem::copy(older.fixture, dir.Path(),
                                  std::filesystem::copy_options::recursive);
            std::vector<std::string> run =
                engine.load(dir, older.fixture + "-postgres.sql", "v" + found);
            EXPECT_EQ(engine.value(dir, "SELECT MAX(version) FROM pelerin_schema"), found);
            const std::string& before = run.empty() ? older.sqlite_before : older.postgres_before;
            if (!before.empty()) {
                engine.value(dir, before);
                ASSERT_NE(engine.rows(dir),
                          RowsOfFiles(dir.Path(), older.directories, older.file_years));
            }
            ASSERT_EQ(engine.rows(dir).size(), older.rows_before);

            older.next_transfer(dir);
            run.insert(run.end(), {"sys", "P"});
            run.insert(run.begin(), PELERIN_BINARY);
            const ProcessResult upgraded = RunProcess(run, FakedIn(dir, older.run_time));
            EXPECT_EQ(upgraded.exit_code, 0) << upgraded.err;
            EXPECT_EQ(engine.value(dir, "SELECT MAX(version) FROM pelerin_schema"),
                      std::to_string(kSchemaVersion));
            const MirrorRows rows = engine.rows(dir);
            EXPECT_EQ(rows.size(), older.rows_before + older.rows_added);
            EXPECT_EQ(rows, RowsOfFiles(dir.Path(), older.directories, older.file_years));
            // The runs before the upgrade removed nothing, and no line gave way.
            EXPECT_EQ(engine.value(dir,
                                   "SELECT COUNT(*) || ' ' || SUM(lines_removed + "
                                   "lines_given_way) FROM runs"),
                      older.runs);
            EXPECT_EQ(engine.value(dir,
                                   "SELECT COUNT(*) FROM station_health WHERE clock_jump "
                                   "<> 0"),
                      "0");
            // The run after the upgrade keeps what it judged by; neither it nor the runs
            // before were scheduled.
            EXPECT_EQ(engine.value(dir,
                                   "SELECT COUNT(*) FROM station_health WHERE silent_after "
                                   "<> 21600 OR logger_zone IS NULL"),
                      "0");
            EXPECT_EQ(engine.value(dir, "SELECT SUM(period_seconds) FROM runs"), "0");
        }
    }
}

// An earlier pelerin read every name as Windows-1252: the system "vest-ø" in its folder
// "målinger" it held as "vest-Ã¸" and "mÃ¥linger". The upgrade spells them as the file system
// does, so the mirror finds its rows again and the check its stations, in both engines.
TEST(SchemaUpgrade, TheNamesAnEarlierPelerinReadAsWindows1252AreRespelled) {
    const std::string name = "vest-\xC3\xB8";
    const std::string folder = "m\xC3\xA5linger";
    const std::string held = "'vest-\xC3\x83\xC2\xB8'";
    const std::string held_folder = "'m\xC3\x83\xC2\xA5linger'";
    const std::string spelled_before[] = {
        "UPDATE pelerin_directories SET system = " + held + ", path = " + held_folder,
        "UPDATE pelerin_files SET system = " + held + ", directory = " + held_folder,
        "UPDATE pelerin_groups SET system = " + held + ", directory = " + held_folder,
        "UPDATE pelerin_runs SET system = " + held,
        "UPDATE pelerin_health SET system = " + held,
    };
    const std::string systems =
        "SELECT COUNT(*) || ' ' || MIN(system) FROM (SELECT system FROM pelerin_directories "
        "UNION SELECT system FROM pelerin_files UNION SELECT system FROM pelerin_groups UNION "
        "SELECT system FROM pelerin_runs UNION SELECT system FROM pelerin_health) names";
    const std::string folders =
        "SELECT COUNT(*) || ' ' || MIN(path) FROM (SELECT path FROM pelerin_directories UNION "
        "SELECT directory FROM pelerin_files UNION SELECT directory FROM pelerin_groups) names";
    const std::string fixture = std::string(PELERIN_TEST_DATA_DIR) + "/store/v4";
    PostgresServer server;
    if (!server.WhyNot().empty()) {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
    }
    for (const bool postgres : {false, true}) {
        if (postgres && !server.WhyNot().empty()) {
            continue;
        }
        SCOPED_TRACE(postgres ? "PostgreSQL" : "SQLite");
        TempDir dir;
        std::filesystem::copy(fixture, dir.Path(), std::filesystem::copy_options::recursive);
        std::filesystem::rename(dir / "data", dir / folder);
        std::filesystem::remove(dir / "sys.bib");
        dir.Write(name + ".bib",
                  SystemFile({folder + "/", "ttyS0,9600", "", "", "26123", "", "*"}));
        std::vector<std::string> database;
        std::function<std::string(const std::string&)> value;
        if (postgres) {
            EXPECT_EQ(server.Sql("CREATE DATABASE respelled").exit_code, 0);
            EXPECT_EQ(server.SqlFile(fixture + "-postgres.sql", "respelled").exit_code, 0);
            database = {"--database", server.Url("respelled")};
            value = [&server](const std::string& statement) {
                const std::string out = server.Sql(statement, "respelled").out;
                return out.substr(0, out.find('\n'));
            };
        } else {
            std::filesystem::rename(dir / "sys.sqlite", dir / (name + ".sqlite"));
            value = [&dir, &name](const std::string& statement) {
                return SqliteValue(dir / (name + ".sqlite"), statement);
            };
        }
        for (const std::string& statement : spelled_before) {
            value(statement);
        }
        ASSERT_EQ(value(systems), "1 vest-\xC3\x83\xC2\xB8");
        std::vector<std::string> sync = {PELERIN_BINARY};
        sync.insert(sync.end(), database.begin(), database.end());
        sync.insert(sync.end(), {"--sync", name});
        const ProcessResult synced = RunProcess(sync, FakedIn(dir, "2026-03-14 13:05:00"));
        EXPECT_EQ(synced.exit_code, 0) << synced.err;
        EXPECT_EQ(synced.out, "pelerin: 2 files read, 0 rows added, 0 rows removed\n");
        EXPECT_EQ(value(systems), "1 " + name);
        EXPECT_EQ(value(folders), "1 " + folder);
        sync.back() = name;
        sync[sync.size() - 2] = "--status";
        const ProcessResult check = RunProcess(sync, FakedIn(dir, "2026-03-14 13:05:00"));
        EXPECT_NE(check.out.find(" - " + name + ": 2 stations"), std::string::npos) << check.out;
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

// The series of one station over the last 30 days, as docs/database.md asks for it.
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
