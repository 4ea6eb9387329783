// Normal runs interrupted from just before "O" to the end of their filing: whatever the
// logger was told to forget is filed by the run or by the next one, exactly as undisturbed
// runs of the same transfers file it.
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <mutex>

#include "NormalScene.h"

namespace pelerin {
namespace {

using Clock = std::chrono::steady_clock;

#ifdef PELERIN_SANITIZED_BUILD
// GTEST_SKIP returns from the function it stands in, so the macro must be used directly in a
// test's body, and before the scene is built, whose constructor makes several whole runs.
#define SKIP_UNDER_THE_SANITIZERS() \
    GTEST_SKIP() << "timing-bound runs of the plain build; the sanitizers see the same code paths"
#else
#define SKIP_UNDER_THE_SANITIZERS() \
    do {                            \
    } while (false)
#endif

// The outcome of one disturbed run and of the undisturbed run after it.
struct Pair {
    // Stays -1 when the run never came to the moment of its disturbance, which sets it apart from
    // a run that ended well (0) and from a killed one (128 + 9 = 137).
    int exit_code = -1;
    bool acknowledged = false;  // the logger heard "O"
    bool recorded = false;      // the record of an acknowledged transfer outlived the run
    std::vector<std::string> torn;
    int next_exit_code = -1;
    std::string next_err;
    std::vector<std::string> differences;  // from the undisturbed runs of the same transfers
};

// Runs `disturbed` (which starts the run and interferes with it) against the logger, undoes
// what it put in the way with `repair`, then makes a plain normal run, in a copy of the scene.
Pair RunPair(const NormalScene& scene,
             const std::function<int(const TempDir&, Simulator&)>& disturbed,
             const std::function<void(const TempDir&)>& repair = nullptr,
             bool next_after_success = true) {
    // The order below matters: the logger has to be gone before its state file is read, and the
    // disturbed run's traces have to be read before the next run changes the same files.
    Pair pair;
    TempDir dir;
    scene.CopyTo(dir);
    {
        const auto logger = NormalScene::StartLogger(dir);
        pair.exit_code = disturbed(dir, *logger);
        NormalScene::EndLogger(dir, *logger);
    }
    // Such a pair keeps its defaults, next_exit_code -1 among them, so a caller that passes false
    // must look at exit_code before the other fields.
    if (pair.exit_code == 0 && !next_after_success) {
        return pair;
    }
    // The logger's state file differs from the scene's only once it has moved past transfer A.
    // EndLogger has waited for the logger, so the file no longer changes here.
    pair.acknowledged = dir.Read("state.txt") != scene.state_before;
    pair.recorded = dir.Exists("sys.bib.pending");
    // Comes before the torn check, as a file put in the way under data/ would itself count as
    // torn.
    if (repair) {
        repair(dir);
    }
    pair.torn = TornByNormalRun(scene, dir);
    const ProcessResult next = NormalScene::RunAgainstLogger(dir);
    pair.next_exit_code = next.exit_code;
    pair.next_err = next.err;
    // The two flags choose the undisturbed result. Acknowledged: the logger goes on to B, so A
    // then B. Recorded but not acknowledged: A is filed from its record and sent again, so A
    // twice. Neither: the next run files A for the first time.
    pair.differences =
        DifferingFiles(NormalScene::Filed(dir), scene.Expected(pair.acknowledged, pair.recorded));
    return pair;
}

// The number of kills is 60 unless PELERIN_KILLS is set. Text that is not a number counts as 0,
// and the test then fails for want of an acknowledged run.
int KillsToRun() {
    const char* kills = std::getenv("PELERIN_KILLS");
    return kills != nullptr ? std::atoi(kills) : 60;
}

TEST(AcknowledgedTransfer, KilledFromJustBeforeOToTheEndOfTheFilingTheNextRunFilesItAll) {
    SKIP_UNDER_THE_SANITIZERS();
    const NormalScene scene;
    // The undisturbed run after its stream: six seconds of silence, a second, "O", two
    // seconds, the filing. The kills aim from a little before the silence ends to its end.
    TempDir timed;
    scene.CopyTo(timed);
    long after_stream_ms = 0;
    {
        const auto logger = NormalScene::StartLogger(timed);
        ChildProcess run({PELERIN_BINARY, "sys"}, NormalScene::RunIn(timed));
        // The same event starts the clock in each killed run below, so the length measured here
        // and the moments of the kills share one zero.
        ASSERT_TRUE(WaitForEvent(timed, "sim.log", "bytes sent"));
        const auto sent = Clock::now();
        ASSERT_EQ(run.Wait().exit_code, 0);
        after_stream_ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
        logger->Wait();
    }
    // Half a second before the six seconds of silence are over, so that some kills fall before
    // "O".
    const long from = 5500;
    // KillMoments draws modulo the length of this span, which must therefore be above zero.
    ASSERT_GT(after_stream_ms, from);

    const int kills = KillsToRun();
    std::atomic<int> killed{0};
    std::atomic<int> acknowledged{0};
    std::atomic<int> recorded{0};
    std::atomic<int> torn{0};
    std::atomic<int> unfiled{0};
    std::mutex report;
    InParallel(kills, 24, [&](int i) {
        // A seed for each i gives each kill its own series of moments, the same series again when
        // the span is the same.
        KillMoments moments(static_cast<unsigned>(7000 + i), from, after_stream_ms);
        long at = 0;
        Pair pair;
        // A run that ended by itself before its kill is tried again at an earlier moment. After a
        // third such run its pair is kept: it does not count as killed, but its files are still
        // checked.
        for (int attempt = 0; attempt < 3; ++attempt) {
            at = moments.Next();
            pair = RunPair(scene, [&](const TempDir& dir, Simulator&) {
                ChildProcess run({PELERIN_BINARY, "sys"}, NormalScene::RunIn(dir));
                if (!WaitForEvent(dir, "sim.log", "bytes sent")) {
                    // Not 0, so the loop does not try again, and the run is missing from the count
                    // of killed ones.
                    return -1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(at));
                run.Signal(SIGKILL);
                return run.Wait().exit_code;
            });
            if (pair.exit_code != 0) {
                break;
            }
            // With a span of 5500 to 10000 and a run that ended before its kill at 8000, the next
            // moment lies between 5500 and 7999.
            moments.EndedBeforeIt();
        }
        // Taken only after the runs, which thus stay parallel, and held to the end so that the
        // failures of one kill are reported together.
        std::lock_guard<std::mutex> lock(report);
        killed += pair.exit_code == 128 + SIGKILL;
        acknowledged += pair.acknowledged;
        recorded += pair.recorded;
        torn += static_cast<int>(pair.torn.size());
        for (const auto& name : pair.torn) {
            ADD_FAILURE() << "killed at " << at << " ms: torn " << name;
        }
        if (pair.next_exit_code != 0 || !pair.differences.empty()) {
            ++unfiled;
            ADD_FAILURE() << "killed at " << at << " ms (acknowledged " << pair.acknowledged
                          << ", recorded " << pair.recorded << "): the next run ended "
                          << pair.next_exit_code << " " << pair.next_err << " with "
                          << pair.differences.size() << " files unlike the undisturbed runs, first "
                          << (pair.differences.empty() ? "" : pair.differences[0]);
        }
    });
    std::printf(
        "[ figures  ] %d kills of %d normal runs (%ld ms after the stream), %d after \"O\", %d "
        "left a record; %d files torn; %d next runs that did not file everything\n",
        killed.load(), kills, after_stream_ms, acknowledged.load(), recorded.load(), torn.load(),
        unfiled.load());
    // With 60 kills at least 45 must have struck a live run. The two checks after it ask for kills
    // on both sides of "O"; without them a span that missed one side would pass unnoticed.
    EXPECT_GE(killed.load(), kills * 3 / 4);
    EXPECT_GT(acknowledged.load(), 0);
    EXPECT_LT(acknowledged.load(), killed.load());
}

TEST(AcknowledgedTransfer, ACrashAtAnyStepFromTheRecordToItsClearingIsCaughtUpByTheNextRun) {
    SKIP_UNDER_THE_SANITIZERS();
    const NormalScene scene;
    // Above any step tried, so no step is skipped until a run has got past its last one.
    std::atomic<int> end{1 << 20};
    std::atomic<int> crashed{0};
    std::atomic<int> torn{0};
    std::atomic<int> unfinished{0};
    std::mutex report;
    // Every step with PELERIN_FULL_SWEEPS set; else every third, first and last among them:
    // the power-cut suite tries the disks these crashes leave and more.
    const int stride = std::getenv("PELERIN_FULL_SWEEPS") != nullptr ? 1 : 3;
    InParallel(200, 24, [&](int i) {
        const int k = i + 1;
        if (k > end || i % stride != 0) {
            return;
        }
        const Pair pair = RunPair(
            scene,
            [&](const TempDir& dir, Simulator&) {
                ProcessOptions options = NormalScene::RunIn(dir);
                // Added to the environment rather than assigned, so that whatever RunIn put there
                // is kept.
                options.environment.push_back("PELERIN_CRASH_AT=" + std::to_string(k));
                options.environment.push_back("PELERIN_CRASH_FROM_MARK=1");
                return RunProcess({PELERIN_CRASH_BINARY, "sys"}, options).exit_code;
            },
            nullptr, false);
        // This step lies past the last one. The loop keeps the lowest such k whatever order the
        // threads finish in: 46 gives way to 43, but 43 not to 46. A failed exchange reloads
        // `seen`, and the comparison is made again.
        if (pair.exit_code == 0) {
            int seen = end;
            while (k < seen && !end.compare_exchange_weak(seen, k)) {
            }
            return;
        }
        std::lock_guard<std::mutex> lock(report);
        crashed += pair.exit_code == 128 + SIGKILL;
        EXPECT_EQ(pair.exit_code, 128 + SIGKILL) << "step " << k;
        torn += static_cast<int>(pair.torn.size());
        for (const auto& name : pair.torn) {
            ADD_FAILURE() << "crash at step " << k << ": torn " << name;
        }
        if (pair.next_exit_code != 0 || !pair.differences.empty()) {
            ++unfinished;
            ADD_FAILURE() << "crash at step " << k << ": the next run ended " << pair.next_exit_code
                          << " with " << pair.differences.size()
                          << " files unlike the undisturbed runs, first "
                          << (pair.differences.empty() ? "" : pair.differences[0]);
        }
    });
    // With a stride of 3 the number of steps is rounded up to a multiple of three, since only
    // steps 1, 4, 7 and so on are tried.
    std::printf(
        "[ figures  ] %d steps from the record to its clearing, %d crashes; %d files torn; %d "
        "catch-ups unfinished\n",
        end.load() - 1, crashed.load(), torn.load(), unfinished.load());
    EXPECT_LT(end.load(), 200) << "the run never got past its crash steps";
    // Each step tried below the end must have crashed. With end 46 and stride 3 these are 1, 4,
    // ... 43, and (45 + 2) / 3 gives 15.
    EXPECT_EQ(crashed.load(), (end.load() - 1 + stride - 1) / stride);
}

TEST(AcknowledgedTransfer, StopsAClosedOutputAndAFailedFilingLoseNothing) {
    SKIP_UNDER_THE_SANITIZERS();
    struct Case {
        const char* legend;
        std::function<int(const TempDir&, Simulator&)> disturbed;
        std::function<void(const TempDir&)> repair;
        int exit_code;
        bool acknowledged;
        bool recorded;
    };
    // The inner function holds its own copy of `output`, as it is called long after run_until has
    // returned.
    const auto run_until = [](const std::string& output) {
        return [output](const TempDir& dir, Simulator&) {
            ChildProcess run({PELERIN_BINARY, "sys"}, NormalScene::RunIn(dir));
            if (!run.WaitForOutput(output, 60)) {
                return -1;
            }
            run.Signal(SIGTERM);
            return run.Wait().exit_code;
        };
    };
    const Case cases[] = {
        {"SIGTERM in the second before \"O\": unsent, the logger sends it again",
         run_until(" Dataoverf\xC3\xB8rsel slut"), nullptr, 130, false, false},
        {"SIGTERM once \"O\" is out: the sort goes on and the transfer is filed",
         [](const TempDir& dir, Simulator&) {
             ChildProcess run({PELERIN_BINARY, "sys"}, NormalScene::RunIn(dir));
             // Waits for the logger's log, not the run's output: only what the logger has heard
             // decides whether the transfer is acknowledged.
             if (!WaitForEvent(dir, "sim.log", " O\n")) {
                 return -1;
             }
             run.Signal(SIGTERM);
             return run.Wait().exit_code;
         },
         nullptr, 130, true, false},
        {"the reader of the run log goes away after two lines",
         [](const TempDir& dir, Simulator&) {
             // The binary is passed as the shell's $0. Without pipefail the exit code would be
             // that of head, and a failure of the run would go unseen.
             return RunProcess({"/bin/bash", "-c", "set -o pipefail; \"$0\" sys | head -n 2",
                                PELERIN_BINARY},
                               NormalScene::RunIn(dir))
                 .exit_code;
         },
         nullptr, 0, true, false},
        {"a file where rawdata/ belongs: the filing fails, and once it is moved the next run "
         "files both transfers",
         [](const TempDir& dir, Simulator&) {
             // Moved outside data/, where Filed does not look, and kept whole for the repair.
             std::filesystem::rename(dir / "data/rawdata", dir / "rawdata.aside");
             dir.Write("data/rawdata", "in the way");
             return RunProcess({PELERIN_BINARY, "sys"}, NormalScene::RunIn(dir)).exit_code;
         },
         [](const TempDir& dir) {
             // The file must go first: a directory cannot be renamed onto a file.
             std::filesystem::remove(dir / "data/rawdata");
             std::filesystem::rename(dir / "rawdata.aside", dir / "data/rawdata");
         },
         74, true, true},
    };
    const NormalScene scene;
    std::mutex report;
    InParallel(static_cast<int>(std::size(cases)), 4, [&](int i) {
        const Case& c = cases[i];
        // The next run is made even after a disturbed run that ended with 0, which the case of the
        // closed output needs.
        const Pair pair = RunPair(scene, c.disturbed, c.repair);
        std::lock_guard<std::mutex> lock(report);
        // Names the case in each failure below, as the cases finish in no fixed order.
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(pair.exit_code, c.exit_code);
        EXPECT_EQ(pair.acknowledged, c.acknowledged);
        EXPECT_EQ(pair.recorded, c.recorded);
        EXPECT_EQ(pair.torn, std::vector<std::string>{});
        EXPECT_EQ(pair.next_exit_code, 0) << pair.next_err;
        EXPECT_EQ(pair.differences, std::vector<std::string>{});
    });
}

}  // namespace
}  // namespace pelerin
