// pelerin --sync and --export: the database brought into line on demand, and read out as CSV.
#include <gtest/gtest.h>

#include "store_support.h"
#include "support/Postgres.h"

namespace pelerin {
namespace {

// Two years of archives filed without a database: DATA2025/ and DATA2026/ beside each other,
// and the system file naming the later one.
void FileTwoYears(const TempDir& dir) {
    // Each year has one line that the month change moves into a month file and later lines that
    // stay in the archive, so both kinds of file exist: three files for 2025 (K01 has two, K02
    // one) and two for 2026, each holding one line.
    const struct {
        const char* data_dir;
        const char* number;
        std::vector<Rec> records;
    } years[] = {
        {"DATA2025/",
         "25123",
         {R("K01", "0001", "30-11", "23:50", 1), R("K01", "0002", "01-12", "00:00", 2),
          R("K02", "0001", "01-12", "00:00", 3)}},
        {"DATA2026/",
         "26123",
         {R("K01", "0003", "31-01", "23:50", 4), R("K01", "0004", "01-02", "00:00", 5)}},
    };
    // The later year must come last, since the tests go on with the system file as the last pass
    // leaves it.
    for (const auto& year : years) {
        PrepareSystem(dir, year.data_dir, year.number);
        WriteTransfer(dir, year.records, year.data_dir);
        // With no database in these runs, every row found later was put there by the test's own
        // --sync. A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_EQ(RunPelerin(dir, {"--database", "none", "sys", "P"}).exit_code, 0);
    }
}

TEST(Sync, BringsTwoYearsOfArchivesIntoANewDatabase) {
    PostgresServer server;
    // An empty database means that no --database is passed, so pelerin uses sys.sqlite beside the
    // system file.
    struct Engine {
        const char* legend;
        std::string database;
        std::function<MirrorRows(const TempDir&)> rows;
    };
    std::vector<Engine> engines = {{"SQLite beside the system file", "", [](const TempDir& dir) {
                                        return SqliteRows(dir / "sys.sqlite", dir.Path());
                                    }}};
    // Without a PostgreSQL server only that engine is left out; the SQLite pass still runs, so the
    // test is not skipped as a whole.
    if (server.WhyNot().empty()) {
        engines.push_back({"PostgreSQL", server.Url(), [&server](const TempDir& dir) {
                               return PostgresRows(server.Url(), dir.Path());
                           }});
    } else {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
    }
    for (const auto& engine : engines) {
        SCOPED_TRACE(engine.legend);
        TempDir dir;
        FileTwoYears(dir);
        const MirrorRows files = RowsOfFiles(dir.Path(), {"DATA2025", "DATA2026"});
        // Pins the expected side first: two empty sets of rows would also compare equal.
        ASSERT_EQ(files.size(), 5U);
        std::vector<std::string> sync = {"--sync", "sys"};
        if (!engine.database.empty()) {
            sync.insert(sync.begin(), {"--database", engine.database});
        }
        const ProcessResult synced = RunPelerin(dir, sync);
        EXPECT_EQ(synced.exit_code, 0) << synced.err;
        // Five files of one line each give five rows; nothing is removed because the database is
        // new.
        EXPECT_EQ(synced.out, "pelerin: 5 files read, 5 rows added, 0 rows removed\n");
        EXPECT_EQ(engine.rows(dir), files);

        // A run after it keeps the year before: the database knows that directory now.
        WriteTransfer(dir, {R("K01", "0005", "01-02", "00:10", 6)}, "DATA2026/");
        std::vector<std::string> run = {"sys", "P"};
        if (!engine.database.empty()) {
            run.insert(run.begin(), {"--database", engine.database});
        }
        // This run files into DATA2026/ alone, so the comparison below fails if mirroring it drops
        // the rows of DATA2025/.
        ASSERT_EQ(RunPelerin(dir, run).exit_code, 0);
        EXPECT_EQ(engine.rows(dir), RowsOfFiles(dir.Path(), {"DATA2025", "DATA2026"}));
    }
}

TEST(Export, AStationAcrossItsMonthFileAndItsYearArchive) {
    PostgresServer server;
    // The empty argument list stands for the default SQLite file; PostgreSQL is added only when a
    // server is available.
    std::vector<std::vector<std::string>> databases = {{}};
    if (server.WhyNot().empty()) {
        databases.push_back({"--database", server.Url()});
    } else {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
    }
    // Shared by both passes and by the refusals below, which need the sys.sqlite that the first
    // pass leaves here.
    TempDir dir;
    for (const auto& database : databases) {
        SCOPED_TRACE(database.empty() ? "SQLite" : "PostgreSQL");
        PrepareSystem(dir);
        // Only two lines may come out: 30-03 and 02-04 fall just outside the range, and the K02
        // line is inside it but of another station.
        WriteTransfer(
            dir, {R("K01", "0001", "30-03", "12:00", 1), Rec{"K01 0002 31-03 23:50 -25/1/6", ""},
                  R("K02", "0001", "31-03", "23:50", 7), R("K01", "0003", "01-04", "00:00", 30),
                  R("K01", "0004", "02-04", "00:00", 4)});
        std::vector<std::string> run = database;
        run.insert(run.end(), {"sys", "P"});
        ASSERT_EQ(RunPelerin(dir, run).exit_code, 0);
        // Shows that March has left the archive, so the export has to join rows of two files.
        ASSERT_TRUE(dir.Exists("data/K012603m.dat"));

        std::vector<std::string> export_k01 = database;
        export_k01.insert(export_k01.end(), {"--export", "sys", "--station", "K01", "--from",
                                             "2026-03-31", "--to", "2026-04-01"});
        const ProcessResult out = RunPelerin(dir, export_k01);
        EXPECT_EQ(out.exit_code, 0) << out.err;
        // Both end dates are included. The reading -25/1 comes out as -2.5, and the line's missing
        // status as an empty last column.
        EXPECT_EQ(out.out,
                  "station,time,sequence,value1,status\n"
                  "K01,2026-03-31 23:50:00,2,-2.5,\n"
                  "K01,2026-04-01 00:00:00,3,3,\n");
    }

    // Status 64 goes with arguments that cannot be met, 79 with a database file that is not there.
    const struct {
        const char* legend;
        std::vector<std::string> arguments;
        int status;
    } refusals[] = {
        {"a date that is none", {"--export", "sys", "--from", "31-03-2026"}, 64},
        {"no database", {"--database", "none", "--export", "sys"}, 64},
        {"a database of no kind", {"--database", "mysql://x", "--export", "sys"}, 64},
        {"no such SQLite file", {"--export", "other"}, 79},
        {"a station the database does not hold", {"--export", "sys", "--station", "K09"}, 64},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.legend);
        const ProcessResult refused = RunPelerin(dir, refusal.arguments);
        EXPECT_EQ(refused.exit_code, refusal.status);
        // Not even the CSV header may appear, so a refused export cannot pass for an empty one.
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err, "");
    }
    // The message names the stations that are held, which here are those of the transfer mirrored
    // in the first pass.
    EXPECT_EQ(RunPelerin(dir, {"--export", "sys", "--station", "K09"}).err,
              "pelerin: no station K09 in the station database of sys (it holds K01, K02)\n");
}

}  // namespace
}  // namespace pelerin
