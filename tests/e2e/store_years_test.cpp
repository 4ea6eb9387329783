// Every row carries the year its line was recorded in, wherever the filing placed the line:
// after the runs that filed it and after --sync of the same files into a new database, in
// SQLite and in PostgreSQL.
#include <gtest/gtest.h>

#include <functional>

#include "store_support.h"
#include "support/Postgres.h"
#include "turn_of_year_support.h"

namespace pelerin {
namespace {

// Puts --database ahead of the caller's arguments. The vector is taken by value, so the insertion
// changes only this call's copy.
ProcessResult RunWith(const TempDir& dir, const std::string& database,
                      std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--database", database});
    return RunPelerin(dir, arguments);
}

// One filing history and what must come of it. The expected rows aren't listed here: the test
// reads them from the archive files that the runs leave, using `directories` and `years`.
struct Scene {
    const char* legend;
    // Files the scene's transfers by process-only runs that mirror into `database`.
    std::function<void(const TempDir&, const std::string& database)> file;
    // Relative to the test's directory. RowsOfFiles doesn't descend into them, so archives set
    // aside in rawdata/ add no rows.
    std::vector<std::string> directories;
    // The files whose lines are of another year than their name's.
    std::map<std::string, int> years;
    std::string station;
    // The whole output of --export for `station`, compared exactly, header line included.
    std::string csv;
};

struct Engine {
    const char* legend;
    // A new database called `name`, as --database names it.
    std::function<std::string(const TempDir&, const std::string& name)> make;
    // Takes the same string that `make` returned, so each engine must be able to read back its own
    // form of database name.
    std::function<MirrorRows(const TempDir&, const std::string& database)> rows;
};

// The first line goes out with transfer 26401, the other two with 26402, so the January line
// arrives in a transfer dated 28-12-2026.
const Rec kAhead[] = {R("K01", "0001", "27-12", "10:00", 1), R("K01", "0002", "28-12", "10:00", 2),
                      R("K01", "0003", "01-01", "10:00", 3)};

TEST(Years, EveryRowIsOfTheYearItsLineWasRecordedInAfterARunAndAfterSync) {
    const Scene scenes[] = {
        {"the turn of the year: every kind of station",
         [](const TempDir& dir, const std::string& database) {
             LayOutTurnOfTheYear(dir);
             ASSERT_EQ(RunWith(dir, database, {"sys", "P"}).exit_code, 0);
             // Writes over the same sys.bib.pending that the first run worked from, so that run
             // has to come before it.
             RecordFirstOfTheYear(dir);
             ASSERT_EQ(RunWith(dir, database, {"sys", "P"}).exit_code, 0);
         },
         {"DATA2026", "DATA2027"},
         TurnOfTheYearYears(),
         "C01",
         "station,time,sequence,value1,status\n"
         "C01,2027-01-01 01:00:00,1,0.1,\n"
         "C01,2027-01-01 02:00:00,2,0.2,\n"},
        {"a logger clock ahead in December: its January line is of the next year",
         [](const TempDir& dir, const std::string& database) {
             // Numbered 26400 so that the recorded transfers follow as 26401 and 26402; each
             // PakData suffix is the last three digits of its number.
             PrepareSystem(dir, "DATA2026/", "26400");
             WriteTransfer(dir, {kAhead[0]}, "DATA2026/", "401");
             dir.Write("sys.bib.pending", PendingRecord("26401", "DATA2026/", "DATA2026/", 26, 26,
                                                        false, "27-12-2026 20:00:00"));
             ASSERT_EQ(RunWith(dir, database, {"sys", "P"}).exit_code, 0);
             WriteTransfer(dir, {kAhead[1], kAhead[2]}, "DATA2026/", "402");
             dir.Write("sys.bib.pending", PendingRecord("26402", "DATA2026/", "DATA2026/", 26, 26,
                                                        false, "28-12-2026 20:00:00"));
             ASSERT_EQ(RunWith(dir, database, {"sys", "P"}).exit_code, 0);
             // RowsOfFiles gives one year to a whole file. The 2027 set for this file below, in
             // place of the 2026 in its name, is right only while no December line stands in it.
             ASSERT_EQ(dir.Read("DATA2026/K0126000.dat"), CrLf({kAhead[2].line}));
         },
         {"DATA2026"},
         {{"DATA2026/K0126000.dat", 2027}},
         "K01",
         "station,time,sequence,value1,status\n"
         "K01,2026-12-27 10:00:00,1,0.1,\n"
         "K01,2026-12-28 10:00:00,2,0.2,\n"
         "K01,2027-01-01 10:00:00,3,0.3,\n"},
    };
    // Declared before `engines`, whose lambdas hold a reference to it, so it outlives them.
    PostgresServer server;
    std::vector<Engine> engines = {{"SQLite",
                                    [](const TempDir& dir, const std::string& name) {
                                        return "sqlite:" + (dir / (name + ".sqlite"));
                                    },
                                    [](const TempDir& dir, const std::string& database) {
                                        // Drops the seven characters of "sqlite:" to get back the
                                        // path.
                                        return SqliteRows(database.substr(7), dir.Path());
                                    }}};
    if (server.WhyNot().empty()) {
        engines.push_back({"PostgreSQL",
                           [&server](const TempDir&, const std::string& name) {
                               // The name stands unquoted in the SQL, where PostgreSQL folds it to
                               // lower case; "filed0" or "synced1" therefore matches the name
                               // passed to Url(). A lambda that returns a value can't use
                               // ASSERT_EQ, hence EXPECT_EQ.
                               EXPECT_EQ(server.Sql("CREATE DATABASE " + name).exit_code, 0);
                               return server.Url(name);
                           },
                           [](const TempDir& dir, const std::string& database) {
                               return PostgresRows(database, dir.Path());
                           }});
    } else {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
    }
    for (const Engine& engine : engines) {
        SCOPED_TRACE(engine.legend);
        // The index keeps the database names apart: the scenes share one PostgreSQL server, though
        // each has its own directory.
        for (size_t i = 0; i < std::size(scenes); ++i) {
            const Scene& scene = scenes[i];
            SCOPED_TRACE(scene.legend);
            TempDir dir;
            const std::string database = engine.make(dir, "filed" + std::to_string(i));
            // An ASSERT that fails in here leaves only the lambda; the checks below still run.
            scene.file(dir, database);
            // A multiset, so a line mirrored twice or lost shows as a difference even when its
            // text occurs elsewhere.
            const MirrorRows files = RowsOfFiles(dir.Path(), scene.directories, scene.years);
            EXPECT_EQ(engine.rows(dir, database), files);

            // A second, empty database: its rows can come only from what --sync reads in the
            // directory, not from the earlier runs' mirroring.
            const std::string synced = engine.make(dir, "synced" + std::to_string(i));
            const ProcessResult sync = RunWith(dir, synced, {"--sync", "sys"});
            EXPECT_EQ(sync.exit_code, 0) << sync.err;
            EXPECT_EQ(engine.rows(dir, synced), files);

            // Exports from the database the runs filled, not the synced one.
            const ProcessResult out =
                RunWith(dir, database, {"--export", "sys", "--station", scene.station});
            EXPECT_EQ(out.exit_code, 0) << out.err;
            EXPECT_EQ(out.out, scene.csv);
        }
    }
}

}  // namespace
}  // namespace pelerin
