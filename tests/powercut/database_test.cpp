// A run that mirrors many months into the station database, cut by a power failure at every
// moment: SQLite's files are left as the model leaves them, its shared-memory index never
// stands; the database opens, is whole, and the next run brings it and the files into line.
#include <mutex>

#include "PowerCut.h"
#include "Scene.h"
#include "store_support.h"

namespace pelerin::powercut {
namespace {

TEST(PowerCut, AMirrorOfManyMonthsLeavesADatabaseThatOpensWholeAndIsBroughtIntoLine) {
    SKIP_WITHOUT_ROOT();
    TempDir recorded;
    LayOutUnmirroredHistory(recorded);
    const RecordedRun run = RecordRun({PELERIN_BINARY, "sys", "P"}, recorded, In(recorded));
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    const std::vector<CrashState> all = Recording(run.before, run.calls).States({});
    const std::vector<CrashState> states = Sample(all, 32);

    std::atomic<int> broken{0};
    std::atomic<int> unhealed{0};
    std::mutex report;
    InParallel(static_cast<int>(states.size()), 32, [&](int i) {
        const CrashState& state = states[static_cast<size_t>(i)];
        TempDir dir;
        WriteState(state, dir);
        const std::string check = DatabaseCheck(dir);
        const ProcessResult next = RunOnState({PELERIN_BINARY, "sys", "P"}, dir, recorded, In(dir));
        const MirrorRows rows = SqliteRows(dir / "sys.sqlite", recorded.Path());
        const MirrorRows files = RowsOfFiles(dir.Path(), {"data"});
        std::lock_guard<std::mutex> lock(report);
        if (check != "ok") {
            ++broken;
            ADD_FAILURE() << Described(state) << ": the database is not whole: " << check;
        }
        if (next.exit_code != 0 || rows != files) {
            ++unhealed;
            ADD_FAILURE() << Described(state) << ": the next run ended " << next.exit_code << " "
                          << next.err << " with " << rows.size() << " rows for " << files.size()
                          << " lines";
        }
    });
    std::printf(
        "[ figures  ] %zu calls recorded, %zu disks a cut can leave, %zu tried; %d databases "
        "not whole; %d not brought into line\n",
        run.calls.size(), all.size(), states.size(), broken.load(), unhealed.load());
}

}  // namespace
}  // namespace pelerin::powercut
