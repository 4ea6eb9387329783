// The first filing of a new year, cut at every step of writing: the next run puts back what
// the cut filing changed and files the transfer again, and leaves every file of both year
// directories, and the database, as one undisturbed filing leaves them.
#include <signal.h>

#include <mutex>

#include "YearChangeScene.h"

namespace pelerin {
namespace {

TEST(YearChange, TheFirstFilingOfAYearPlacesEveryKindOfStationAsDesigned) {
    const YearChangeScene scene;
    EXPECT_EQ(ArchivesOf(scene.filed), TurnOfTheYearArchives());
}

TEST(YearChange, EveryStepOfTheFirstFilingOfAYearCanBeCutAndTheNextRunFilesItExactlyOnce) {
    const YearChangeScene scene;
    std::atomic<int> differing{0};
    std::mutex report;
    const int steps = CrashAtEveryStep(
        600,
        [&](int k, const TempDir& dir) {
            scene.CopyTo(dir);
            return RunCrashedAt(k, dir);
        },
        [&](int k, const TempDir& dir) {
            // With the record gone the transfer is filed; what may be left is the database,
            // which the next run that reaches it brings into line.
            const bool recorded = dir.Exists("sys.bib.pending");
            const ProcessResult next = recorded
                                           ? RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir))
                                           : RunProcess({PELERIN_BINARY, "--sync", "sys"}, In(dir));
            const std::vector<std::string> files =
                DifferingFiles(YearChangeScene::Filed(dir), scene.filed);
            const bool rows_equal = YearChangeScene::Rows(dir) == scene.rows;
            std::lock_guard<std::mutex> lock(report);
            EXPECT_EQ(next.exit_code, 0) << "after step " << k << ": " << next.err;
            if (!files.empty() || !rows_equal) {
                ++differing;
                ADD_FAILURE() << "crash at step " << k << " (record "
                              << (recorded ? "kept" : "gone") << "): " << files.size()
                              << " files unlike the undisturbed filing"
                              << (files.empty() ? "" : ", first " + files.front())
                              << (rows_equal ? "" : "; the database's rows differ");
            }
        });
    std::printf("[ figures  ] %d steps of writing, %d crashes; %d unlike the undisturbed filing\n",
                steps, steps, differing.load());
}

// The first filing of a year into a database that is new to it, crashed once its record is
// cleared and before its mirror committed: the next run, which files into the new year's
// directory only, still brings both year directories into the database.
TEST(YearChange, ACrashBeforeTheMirrorLeavesBothYearDirectoriesOwedToTheNextRun) {
    const YearChangeScene scene;
    std::atomic<int> after_clearing{0};
    std::mutex report;
    const int steps = CrashAtEveryStep(
        600,
        [&](int k, const TempDir& dir) {
            scene.CopyTo(dir);
            for (const char* name : {"sys.sqlite", "sys.sqlite-wal", "sys.sqlite-shm"}) {
                std::filesystem::remove(dir / name);
            }
            return RunCrashedAt(k, dir);
        },
        [&](int k, const TempDir& dir) {
            if (dir.Exists("sys.bib.pending")) {
                return;
            }
            RecordSecondOfTheYear(dir);
            const ProcessResult next = RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir));
            const MirrorRows rows = SqliteRows(dir / "sys.sqlite", dir.Path());
            const MirrorRows files =
                RowsOfFiles(dir.Path(), {"DATA2026", "DATA2027"}, TurnOfTheYearYears());
            std::lock_guard<std::mutex> lock(report);
            ++after_clearing;
            EXPECT_EQ(next.exit_code, 0) << "after step " << k << ": " << next.err;
            EXPECT_EQ(rows, files) << "crash at step " << k << ": " << rows.size() << " rows for "
                                   << files.size() << " lines";
            EXPECT_FALSE(dir.Exists("sys.bib.unmirrored")) << "after step " << k;
        });
    std::printf("[ figures  ] %d steps of writing, %d of them after the record was cleared\n",
                steps, after_clearing.load());
    EXPECT_GT(after_clearing.load(), 0);
}

}  // namespace
}  // namespace pelerin
