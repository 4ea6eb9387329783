// A run crashed at every step of writing, the station database's steps among them: the next
// run brings the database into line with the files.
#include <signal.h>

#include <mutex>

#include "Scene.h"
#include "store/Schema.h"
#include "store_support.h"
#include "turn_of_year_support.h"

namespace pelerin {
namespace {

TEST(CrashPoint, EveryStepOfARunThatMirrorsCanBeCutAndTheNextRunHealsTheDatabase) {
    TempDir before;
    LayOutUnmirroredHistory(before);

    std::atomic<int> unhealed{0};
    std::mutex report;
    const int steps = CrashAtEveryStep(
        200,
        [&](int k, const TempDir& dir) {
            std::filesystem::copy(before.Path(), dir.Path(),
                                  std::filesystem::copy_options::recursive);
            return RunCrashedAt(k, dir);
        },
        [&](int k, const TempDir& dir) {
            const ProcessResult next = RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir));
            const MirrorRows rows = SqliteRows(dir / "sys.sqlite", dir.Path());
            const MirrorRows files = RowsOfFiles(dir.Path(), {"data"});
            std::lock_guard<std::mutex> lock(report);
            if (next.exit_code != 0 || rows != files) {
                ++unhealed;
                ADD_FAILURE() << "crash at step " << k << ": the next run ended " << next.exit_code
                              << " " << next.err << " with " << rows.size() << " rows for "
                              << files.size() << " lines";
            }
        });
    std::printf("[ figures  ] %d steps of writing, %d crashes; %d databases not healed\n", steps,
                steps, unhealed.load());
}

// The first run over a database of schema 1, crashed at every step of writing, the upgrade's
// among them: the database is left at schema 1 with its rows as they were, or at this
// pelerin's, and the next run ends with this pelerin's and every row dated by the files and
// their notes.
TEST(CrashPoint, AnUpgradeOfTheSchemaCutAnywhereLeavesOneVersionOrTheOther) {
    TempDir before;
    CopyVersionOne(before);
    RecordSecondOfTheYear(before);
    const MirrorRows old_rows = SqliteRows(before / "sys.sqlite", before.Path());
    const std::string current = std::to_string(kSchemaVersion);
    const auto version = [](const TempDir& dir) {
        return SqliteValue(dir / "sys.sqlite", "SELECT MAX(version) FROM pelerin_schema");
    };

    std::atomic<int> at_one{0};
    std::atomic<int> at_two{0};
    std::mutex report;
    const int steps = CrashAtEveryStep(
        300,
        [&](int k, const TempDir& dir) {
            std::filesystem::copy(before.Path(), dir.Path(),
                                  std::filesystem::copy_options::recursive);
            return RunCrashedAt(k, dir);
        },
        [&](int k, const TempDir& dir) {
            const std::string crashed_at = version(dir);
            const MirrorRows crashed_rows = SqliteRows(dir / "sys.sqlite", dir.Path());
            const ProcessResult next = dir.Exists("sys.bib.pending")
                                           ? RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir))
                                           : RunProcess({PELERIN_BINARY, "--sync", "sys"}, In(dir));
            std::lock_guard<std::mutex> lock(report);
            EXPECT_TRUE(crashed_at == "1" || crashed_at == current)
                << "step " << k << ": " << crashed_at;
            if (crashed_at == "1") {
                ++at_one;
                EXPECT_EQ(crashed_rows, old_rows) << "step " << k;
            } else {
                ++at_two;
            }
            EXPECT_EQ(next.exit_code, 0) << "after step " << k << ": " << next.err;
            EXPECT_EQ(version(dir), current) << "after step " << k;
            EXPECT_EQ(
                SqliteRows(dir / "sys.sqlite", dir.Path()),
                RowsOfFiles(dir.Path(), {"DATA2026", "DATA2027"},
                            {{"DATA2026/C0126000.dat", 2027}, {"DATA2027/E0127000.dat", 2026}}))
                << "after step " << k;
        });
    std::printf("[ figures  ] %d steps of writing; crashed at schema 1 %d times, at %s %d times\n",
                steps, at_one.load(), current.c_str(), at_two.load());
    EXPECT_GT(at_one.load(), 0);
    EXPECT_GT(at_two.load(), 0);
}

}  // namespace
}  // namespace pelerin
