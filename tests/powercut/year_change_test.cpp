// The first filing of a new year, cut by a power failure at every moment: the files it moves
// into the old year's rawdata stay moved once its record is cleared, and the next run leaves
// both year directories and the database as one undisturbed filing does.
#include <mutex>

#include "PowerCut.h"
#include "YearChangeScene.h"

namespace pelerin::powercut {
namespace {

// The files of a disk, by path.
void FilesOf(const Disk& disk, int node, const std::string& prefix, Tree& files) {
    for (const auto& [name, child] : disk[static_cast<size_t>(node)].entries) {
        const Node& entry = disk[static_cast<size_t>(child)];
        if (entry.directory) {
            FilesOf(disk, child, prefix + name + "/", files);
        } else {
            files[prefix + name] = entry.bytes;
        }
    }
}

// Once the record is cleared nothing undoes the filing any more: every file it moved or
// removed must be gone from where it stood, whatever a cut kept of the rest, and no old
// version may outlive the journal that names it. Seen on every disk, without running anything.
void ExpectMovedFilesStayMoved(const std::vector<CrashState>& states, const Tree& before,
                               const Tree& filed) {
    std::vector<std::string> gone;
    for (const auto& [name, bytes] : before) {
        if (name.rfind("DATA", 0) == 0 && filed.count(name) == 0) {
            gone.push_back(name);
        }
    }
    ASSERT_FALSE(gone.empty()) << "the filing moved no file";
    int cleared = 0;
    for (const CrashState& state : states) {
        Tree files;
        FilesOf(state.disk, 0, "", files);
        if (files.count("sys.bib.pending") != 0) {
            continue;
        }
        ++cleared;
        for (const auto& name : gone) {
            EXPECT_EQ(files.count(name), 0u) << Described(state) << ": " << name << " is back";
        }
        for (const auto& [name, bytes] : files) {
            EXPECT_TRUE(name.find(".undo") == std::string::npos ||
                        files.count("sys.bib.filing") != 0)
                << Described(state) << ": " << name << " outlived its journal";
        }
    }
    EXPECT_GT(cleared, 0);
}

TEST(PowerCut, TheFirstFilingOfAYearIsFiledExactlyOnceWhereverACutStrikesIt) {
    SKIP_WITHOUT_ROOT();
    const YearChangeScene scene;
    TempDir recorded;
    scene.CopyTo(recorded);
    const Tree before = ReadTree(recorded.Path());
    const RecordedRun run = RecordRun({PELERIN_BINARY, "sys", "P"}, recorded, In(recorded));
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::vector<CrashState> all = Recording(run.before, run.calls).States({});
    ExpectMovedFilesStayMoved(all, before, scene.filed);
    const std::vector<CrashState> states = Sample(all, 32);

    std::atomic<int> differing{0};
    std::mutex report;
    InParallel(static_cast<int>(states.size()), 32, [&](int i) {
        const CrashState& state = states[static_cast<size_t>(i)];
        TempDir dir;
        WriteState(state, dir);
        const std::string check = DatabaseCheck(dir);
        // With the record gone the transfer is filed; what may be left is the database.
        const bool recorded_transfer = dir.Exists("sys.bib.pending");
        const ProcessResult next = RunOnState(
            {PELERIN_BINARY, recorded_transfer ? "sys" : "--sync", recorded_transfer ? "P" : "sys"},
            dir, recorded, In(dir));
        const std::vector<std::string> files =
            DifferingFiles(YearChangeScene::Filed(dir), scene.filed);
        const bool rows_equal = SqliteRows(dir / "sys.sqlite", recorded.Path()) == scene.rows;
        std::lock_guard<std::mutex> lock(report);
        if (check != "ok" || next.exit_code != 0 || !files.empty() || !rows_equal) {
            ++differing;
            ADD_FAILURE() << Described(state) << " (record "
                          << (recorded_transfer ? "kept" : "gone") << "): database " << check
                          << ", next run ended " << next.exit_code << " " << next.err << ", "
                          << files.size() << " files unlike the undisturbed filing"
                          << (files.empty() ? "" : ", first " + files.front())
                          << (rows_equal ? "" : "; the database's rows differ");
        }
    });
    std::printf(
        "[ figures  ] %zu calls recorded, %zu disks a cut can leave, %zu tried; %d unlike the "
        "undisturbed filing\n",
        run.calls.size(), all.size(), states.size(), differing.load());
}

}  // namespace
}  // namespace pelerin::powercut
