// A process-only run over earlier archives and month files, cut by a power failure at every
// moment: what a cut leaves is old or new, whole, and the next run files as an undisturbed run
// does.
#include <mutex>

#include "PowerCut.h"
#include "Scene.h"
#include "store_support.h"

namespace pelerin::powercut {
namespace {

// Records one run, then for a sample of the disk states checks the files as the cut left them,
// lets the program run again there, and compares the outcome with the scene and the database with
// the month files.
TEST(PowerCut, AProcessOnlyRunLeavesEveryFileOldOrNewAndTheNextRunFinishesTheJob) {
    SKIP_WITHOUT_ROOT();
    const Scene scene(3, 2);
    TempDir recorded;
    scene.CopyTo(recorded);
    const RecordedRun run = RecordRun({PELERIN_BINARY, "sys", "P"}, recorded, In(recorded));
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::vector<CrashState> all = Recording(run.before, run.calls).States({});
    const std::vector<CrashState> states = Sample(all, 48);

    std::atomic<int> torn{0};
    std::atomic<int> unfinished{0};
    std::mutex report;
    InParallel(static_cast<int>(states.size()), 32, [&](int i) {
        const CrashState& state = states[static_cast<size_t>(i)];
        TempDir dir;
        WriteState(state, dir);
        // Torn files must be gathered before the next run, which works in the same directory and
        // may replace them.
        const std::vector<std::string> bad = scene.TornFiles(dir);
        const ProcessResult next = RunOnState({PELERIN_BINARY, "sys", "P"}, dir, recorded, In(dir));
        const std::vector<std::string> differences = scene.DifferencesAfterRerun(dir);
        const bool in_line =
            SqliteRows(dir / "sys.sqlite", recorded.Path()) == RowsOfFiles(dir.Path(), {"data"});
        // Taken only after the slow work, so the runs overlap while the failure messages of one
        // state stay together.
        std::lock_guard<std::mutex> lock(report);
        // Counts files, while unfinished counts states: two torn files followed by a good next run
        // add 2 here and 0 there.
        torn += static_cast<int>(bad.size());
        for (const auto& name : bad) {
            ADD_FAILURE() << Described(state) << ": torn " << name;
        }
        // Any one of the three is enough: a run can exit 0 and still leave differing files or
        // rows.
        if (next.exit_code != 0 || !differences.empty() || !in_line) {
            ++unfinished;
            ADD_FAILURE() << Described(state) << ": the next run ended " << next.exit_code << " "
                          << next.err << " with " << differences.size()
                          << " files unlike an undisturbed run, first "
                          << (differences.empty() ? "" : differences[0])
                          << (in_line ? "" : "; the database is not in line with the files");
        }
    });
    // Reached even when states failed, since ADD_FAILURE does not end the test; the figures are
    // only printed, and the failures above decide the result.
    std::printf(
        "[ figures  ] %zu calls recorded, %zu disks a cut can leave, %zu tried; %d files torn; "
        "%d next runs unfinished\n",
        run.calls.size(), all.size(), states.size(), torn.load(), unfinished.load());
}

}  // namespace
}  // namespace pelerin::powercut
