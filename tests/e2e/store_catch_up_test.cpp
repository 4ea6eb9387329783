// A station database that is away for a run: the files are filed, the run says so and ends
// with its own status, and the next run that reaches the database brings it back into line.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "store_support.h"
#include "support/Postgres.h"
#include "support/Unprivileged.h"
#include "turn_of_year_support.h"

namespace pelerin {
namespace {

const char kBehind[] = "pelerin: the files are filed; the station database is behind: ";

// Holds the write lock of an SQLite file, as another program writing to it would.
class SqliteWriter {
  public:
    explicit SqliteWriter(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_);
    }
    ~SqliteWriter() { sqlite3_close(db_); }
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

  private:
    sqlite3* db_ = nullptr;
};

struct Outage {
    const char* legend;
    bool as_nobody;
    // Makes the database unavailable for as long as the returned value lives.
    std::function<std::shared_ptr<void>(const TempDir&)> begin;
};

TEST(CatchUp, AfterTheSqliteFileWasLockedOrReadOnlyTheNextRunBringsItIntoLine) {
    const Rec m1 = R("K01", "0001", "31-03", "23:40", 1);
    const Rec m2 = R("K01", "0002", "31-03", "23:50", 2);
    const Rec a1 = R("K01", "0003", "01-04", "00:00", 3);
    const Rec a2 = R("K01", "0004", "01-04", "00:10", 4);
    const Outage outages[] = {
        {"locked by another program's write", false,
         [](const TempDir& dir) { return std::make_shared<SqliteWriter>(dir / "sys.sqlite"); }},
        // Root writes to a read-only file all the same: the runs go as an unprivileged user.
        // SQLite gives its log files the mode of the database, so all three are read-only
        // until the operator makes them writable again.
        {"read-only", true,
         [](const TempDir& dir) {
             const std::string root = dir.Path();
             const auto set_all = [root](bool writable) {
                 for (const auto& entry : std::filesystem::directory_iterator(root)) {
                     if (entry.path().filename().string().rfind("sys.sqlite", 0) == 0) {
                         std::filesystem::permissions(
                             entry.path(), std::filesystem::perms::owner_write,
                             writable ? std::filesystem::perm_options::add
                                      : std::filesystem::perm_options::remove);
                     }
                 }
             };
             set_all(false);
             return std::shared_ptr<void>(nullptr, [set_all](void*) { set_all(true); });
         }},
    };
    for (const auto& outage : outages) {
        SCOPED_TRACE(outage.legend);
        TempDir dir;
        PrepareSystem(dir);
        OpenToEveryone(dir.Path());
        WriteTransfer(dir, {m1});
        ASSERT_EQ(RunPelerin(dir, {"sys", "P"}, outage.as_nobody).exit_code, 0);
        {
            const std::shared_ptr<void> away = outage.begin(dir);
            WriteTransfer(dir, {m2, a1});
            const ProcessResult run = RunPelerin(dir, {"sys", "P"}, outage.as_nobody);
            EXPECT_EQ(run.exit_code, 79);
            EXPECT_EQ(run.err.rfind(kBehind, 0), 0U) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            // Filed all the same: March moved out, April in the archive.
            EXPECT_EQ(dir.Read("data/K012603m.dat"), CrLf({m1.line, m2.line}));
            EXPECT_EQ(dir.Read("data/K0126000.dat"), CrLf({a1.line}));
        }
        WriteTransfer(dir, {a2});
        const ProcessResult back = RunPelerin(dir, {"sys", "P"}, outage.as_nobody);
        EXPECT_EQ(back.exit_code, 0) << back.err;
        EXPECT_EQ(SqliteRows(dir / "sys.sqlite", dir.Path()), RowsOfFiles(dir.Path(), {"data"}));
    }
}

// The run that opens a new year files into both year directories; the database, new, was
// locked for it. The next run files into the new year's directory only, and still mirrors both:
// the first run left them owed. --sync takes the list in and clears it too.
TEST(CatchUp, AYearChangingFilingThatANewDatabaseMissedIsMirroredWholeByTheNextRun) {
    const struct {
        const char* legend;
        bool second_transfer;
        std::vector<std::string> arguments;
    } nexts[] = {
        {"the next run, of 27002", true, {"sys", "P"}},
        {"--sync", false, {"--sync", "sys"}},
    };
    for (const auto& next_one : nexts) {
        SCOPED_TRACE(next_one.legend);
        TempDir dir;
        LayOutTurnOfTheYear(dir);
        ASSERT_EQ(RunPelerin(dir, {"--database", "none", "sys", "P"}).exit_code, 0);
        RecordFirstOfTheYear(dir);
        {
            const SqliteWriter locked(dir / "sys.sqlite");
            const ProcessResult run = RunPelerin(dir, {"sys", "P"});
            EXPECT_EQ(run.exit_code, 79);
            EXPECT_EQ(run.err.rfind(kBehind, 0), 0U) << run.err;
            EXPECT_TRUE(dir.Exists("DATA2026/C0126000.dat"));
            EXPECT_EQ(dir.Read("sys.bib.unmirrored"), "DATA2027\r\nDATA2026\r\n");
        }
        if (next_one.second_transfer) {
            RecordSecondOfTheYear(dir);
        }
        const ProcessResult next = RunPelerin(dir, next_one.arguments);
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_EQ(SqliteRows(dir / "sys.sqlite", dir.Path()),
                  RowsOfFiles(dir.Path(), {"DATA2026", "DATA2027"}, TurnOfTheYearYears()));
        EXPECT_FALSE(dir.Exists("sys.bib.unmirrored"));
    }
}

TEST(CatchUp, AfterPostgresWasStoppedTheNextRunBringsItIntoLine) {
    PostgresServer server;
    if (!server.WhyNot().empty()) {
        GTEST_SKIP() << server.WhyNot();
    }
    TempDir dir;
    PrepareSystem(dir);
    const std::vector<std::string> run = {"--database", server.Url(), "sys", "P"};
    WriteTransfer(dir, {R("K01", "0001", "31-03", "23:50", 1)});
    ASSERT_EQ(RunPelerin(dir, run).exit_code, 0);

    ASSERT_TRUE(server.Stop());
    WriteTransfer(dir,
                  {R("K01", "0002", "01-04", "00:00", 2), R("K02", "0001", "01-04", "00:00", 3)});
    const ProcessResult away = RunPelerin(dir, run);
    EXPECT_EQ(away.exit_code, 79);
    EXPECT_EQ(away.err.rfind(kBehind, 0), 0U) << away.err;
    EXPECT_NE(dir.Read("data/K0226000.dat"), "");

    ASSERT_TRUE(server.Start());
    WriteTransfer(dir, {R("K01", "0003", "01-04", "00:10", 4)});
    const ProcessResult back = RunPelerin(dir, run);
    EXPECT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(PostgresRows(server.Url(), dir.Path()), RowsOfFiles(dir.Path(), {"data"}));
}

TEST(CatchUp, TwoSystemsWriteOnePostgresDatabaseAtTheSameMoment) {
    PostgresServer server;
    if (!server.WhyNot().empty()) {
        GTEST_SKIP() << server.WhyNot();
    }
    // Each its own history of a few thousand lines, mirrored into a database made by whichever
    // of the two comes first.
    const char* names[] = {"nord", "syd"};
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (int i = 0; i < 2; ++i) {
        dirs.push_back(std::make_unique<TempDir>());
        const TempDir& dir = *dirs.back();
        dir.Write(std::string(names[i]) + ".bib",
                  SystemFile({"data/", "ttyS0,9600", "", "", "26123", "", "*"}));
        std::filesystem::create_directories(dir / "data/rawdata");
        encoder::GeneratorSettings settings;
        settings.stations = 4;
        settings.days = 20;
        settings.seed = static_cast<uint32_t>(i + 1);
        encoder::GeneratorState state;
        dir.Write("data/pakdata/PakData.123", encoder::GenerateTransfer(settings, state));
    }
    for (size_t i = 0; i < 2; ++i) {
        // At a time after the generated history, which begins on 1 January 2026: the runs
        // take its lines for that year's.
        runs.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{PELERIN_BINARY, "--database", server.Url(), names[i], "P"},
            FakedIn(*dirs[i], "2026-01-25 12:00:00")));
    }
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        const ProcessResult result = runs[i]->Wait();
        EXPECT_EQ(result.exit_code, 0) << result.err;
        const MirrorRows files = RowsOfFiles(dirs[i]->Path(), {"data"});
        EXPECT_GT(files.size(), 10000U);
        EXPECT_EQ(PostgresRows(server.Url(), dirs[i]->Path(), names[i]), files);
    }
}

}  // namespace
}  // namespace pelerin
