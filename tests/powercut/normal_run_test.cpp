// A normal run cut by a power failure at every moment from the record of its transfer to the
// end of its filing: whatever the logger was told to forget is filed by the next run, exactly
// as undisturbed runs of the same transfers file it.
#include <mutex>
#include <set>
#include <utility>

#include "NormalScene.h"
#include "PowerCut.h"

namespace pelerin::powercut {
namespace {

// Each row's directory and line.
std::multiset<std::pair<std::string, std::string>> LinesOf(const MirrorRows& rows) {
    std::multiset<std::pair<std::string, std::string>> lines;
    for (const auto& [dir, line, time] : rows) {
        lines.emplace(dir, line);
    }
    return lines;
}

TEST(PowerCut, ANormalRunFromItsRecordToTheEndOfItsFilingLosesNoAcknowledgedTransfer) {
    SKIP_WITHOUT_ROOT();
    const NormalScene scene;
    TempDir recorded;
    scene.CopyTo(recorded);
    std::string told_state;
    RecordedRun run;
    {
        const auto logger = NormalScene::StartLogger(recorded);
        run = RecordRun({PELERIN_BINARY, "sys"}, recorded, NormalScene::RunIn(recorded));
        NormalScene::EndLogger(recorded, *logger);
        told_state = recorded.Read("state.txt");
    }
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    ASSERT_NE(told_state, scene.state_before) << "the logger never heard \"O\"";
    const Recording recording(run.before, run.calls);
    Bounds bounds;
    bounds.from_call = recording.FirstCallOn("sys.bib.pending");
    ASSERT_LT(bounds.from_call, recording.Calls()) << "the run kept no record of its transfer";
    const std::vector<CrashState> all = recording.States(bounds);
    const std::vector<CrashState> states = Sample(all, 24);

    std::atomic<int> told{0};
    std::atomic<int> torn{0};
    std::atomic<int> unfiled{0};
    std::mutex report;
    InParallel(static_cast<int>(states.size()), 24, [&](int i) {
        const CrashState& state = states[static_cast<size_t>(i)];
        TempDir dir;
        WriteDisk(state.disk, dir.Path(), {"-shm", "state.txt", "sim.log"});
        // The logger goes on from what it last heard.
        dir.Write("state.txt", state.told_logger ? told_state : scene.state_before);
        // The system file names the logger's line in the recorded run's directory.
        std::string system = dir.Read("sys.bib");
        const size_t line = system.find(recorded.Path());
        if (line == std::string::npos) {
            std::lock_guard<std::mutex> lock(report);
            ++torn;
            ADD_FAILURE() << Described(state) << ": torn sys.bib";
            return;
        }
        dir.Write("sys.bib", system.replace(line, recorded.Path().size(), dir.Path()));
        const bool kept = dir.Exists("sys.bib.pending");
        const std::vector<std::string> bad = TornByNormalRun(scene, dir);
        ProcessResult next;
        {
            const auto logger = NormalScene::StartLogger(dir);
            next = RunOnState({PELERIN_BINARY, "sys"}, dir, recorded, NormalScene::RunIn(dir));
            logger->Wait();
        }
        const std::vector<std::string> differences =
            DifferingFiles(NormalScene::Filed(dir), scene.Expected(state.told_logger, kept));
        // By line, not by time: the logger's days run on into the next year, which the
        // files' names alone do not tell.
        const bool in_line = LinesOf(SqliteRows(dir / "sys.sqlite", recorded.Path())) ==
                             LinesOf(RowsOfFiles(dir.Path(), {"data"}));
        std::lock_guard<std::mutex> lock(report);
        told += state.told_logger;
        torn += static_cast<int>(bad.size());
        for (const auto& name : bad) {
            ADD_FAILURE() << Described(state) << ": torn " << name;
        }
        if (next.exit_code != 0 || !differences.empty() || !in_line) {
            ++unfiled;
            ADD_FAILURE() << Described(state) << " (record kept " << kept
                          << "): the next run ended " << next.exit_code << " " << next.err
                          << " with " << differences.size()
                          << " files unlike the undisturbed runs, first "
                          << (differences.empty() ? "" : differences[0])
                          << (in_line ? "" : "; the database is not in line with the files");
        }
    });
    std::printf(
        "[ figures  ] %zu calls recorded, from call %zu: %zu disks a cut can leave, %zu tried, "
        "%d after \"O\"; %d files torn; %d next runs that did not file everything\n",
        run.calls.size(), bounds.from_call, all.size(), states.size(), told.load(), torn.load(),
        unfiled.load());
    EXPECT_GT(told.load(), 0);
}

}  // namespace
}  // namespace pelerin::powercut
