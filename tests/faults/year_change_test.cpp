// The first filing of a new year, cut at every step of writing: the next run puts back what
// the cut filing changed and files the transfer again, and leaves every file of both year
// directories, and the database, as one undisturbed filing leaves them.
#include <signal.h>

#include <mutex>

#include "Scene.h"
#include "store_support.h"
#include "turn_of_year_support.h"

namespace pelerin {
namespace {

std::string Record(const std::string& number, const std::string& dir, const std::string& prev,
                   int new_year, int old_year, bool changed, const std::string& time) {
    return SystemFile({"number=" + number, "data-directory=" + dir,
                       "previous-data-directory=" + prev, "new-year=" + std::to_string(new_year),
                       "old-year=" + std::to_string(old_year),
                       std::string("year-changed=") + (changed ? "1" : "0"), "time=" + time});
}

struct YearChangeScene {
    YearChangeScene() {
        for (const char* dir :
             {"DATA2026/pakdata", "DATA2026/rawdata", "DATA2027/pakdata", "DATA2027/rawdata"}) {
            std::filesystem::create_directories(before / dir);
        }
        before.Write("sys.bib", SystemFile({"DATA2026/", "ttyS0,9600", "", "", "26349", "", "*"}));
        before.Write("DATA2026/pakdata/PakData.350", TransferOf(DecemberTransfer()));
        before.Write("sys.bib.pending", Record("26350", "DATA2026/", "DATA2026/", 26, 26, false,
                                               "20-12-2026 12:00:00"));
        const ProcessResult earlier = RunProcess({PELERIN_BINARY, "sys", "P"}, In(before));
        EXPECT_EQ(earlier.exit_code, 0) << earlier.err;
        before.Write("DATA2027/pakdata/PakData.001", TransferOf(FirstTransferOfTheYear()));
        before.Write("sys.bib.pending", Record("27001", "DATA2027/", "DATA2026/", 27, 26, true,
                                               "01-01-2027 06:00:00"));

        TempDir undisturbed;
        CopyTo(undisturbed);
        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys", "P"}, In(undisturbed));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        filed = Filed(undisturbed);
        rows = Rows(undisturbed);
    }
    void CopyTo(const TempDir& dir) const {
        std::filesystem::copy(before.Path(), dir.Path(), std::filesystem::copy_options::recursive);
    }
    // Every file but the pages, whose remarks tell of lines seen twice.
    static Tree Filed(const TempDir& dir) {
        Tree tree = ReadTree(dir.Path());
        tree.erase("sys.html");
        tree.erase("sysrem.html");
        return tree;
    }
    static MirrorRows Rows(const TempDir& dir) {
        return SqliteRows(dir / "sys.sqlite", dir.Path());
    }

    TempDir before;
    Tree filed;
    MirrorRows rows;
};

TEST(YearChange, TheFirstFilingOfAYearPlacesEveryKindOfStationAsDesigned) {
    const YearChangeScene scene;
    EXPECT_EQ(ArchivesOf(scene.filed), TurnOfTheYearArchives());
}

TEST(YearChange, EveryStepOfTheFirstFilingOfAYearCanBeCutAndTheNextRunFilesItExactlyOnce) {
    const YearChangeScene scene;
    std::atomic<int> differing{0};
    std::mutex report;
    const int steps = CrashAtEveryStep(
        600, 12,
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

}  // namespace
}  // namespace pelerin
