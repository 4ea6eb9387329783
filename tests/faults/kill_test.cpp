// Runs killed with SIGKILL at random moments: every file stays old or new, whole, and the
// next run finishes the job.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>

#include "Scene.h"
#include "support/Simulator.h"

namespace pelerin {
namespace {

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(Killed, AProcessOnlyRunLeavesEveryFileOldOrNewAndARerunFinishesTheJob) {
    // Enough stations and days that filing takes a good part of the window the kills aim at.
    const Scene scene(12, 6);
    // How long an undisturbed run takes: two seconds of designed pause, then the filing. The
    // shortest of three, so a moment of load elsewhere doesn't aim the kills past the run's end.
    long run_ms = 0;
    for (int timing = 0; timing < 3; ++timing) {
        TempDir timed;
        scene.CopyTo(timed);
        const auto start = Clock::now();
        ASSERT_EQ(RunProcess({PELERIN_BINARY, "sys", "P"}, In(timed)).exit_code, 0);
        const long ms = MillisecondsSince(start);
        run_ms = timing == 0 ? ms : std::min(run_ms, ms);
    }

#ifdef PELERIN_SANITIZED_BUILD
    // The sanitizers look for memory faults on the same paths; a run there is several times
    // slower, so fewer kills keep the suite within its time.
    constexpr int kKills = 40;
#else
    constexpr int kKills = 250;
#endif
    std::atomic<int> killed{0};
    std::atomic<int> torn{0};
    std::atomic<int> unfinished{0};
    std::atomic<int> temporaries{0};
    std::mutex report;
    InParallel(kKills, 24, [&](int i) {
        // A fifth anywhere in the run, the rest while it files, where the writing is.
        KillMoments moments(static_cast<unsigned>(i), i % 5 == 0 ? 0 : 1950, run_ms);
        long at = 0;
        std::optional<TempDir> dir;
        for (int attempt = 0; attempt < 4; ++attempt) {
            at = moments.Next();
            dir.emplace();
            scene.CopyTo(*dir);
            ChildProcess run({PELERIN_BINARY, "sys", "P"}, In(*dir));
            std::this_thread::sleep_for(std::chrono::milliseconds(at));
            run.Signal(SIGKILL);
            if (run.Wait().exit_code == 128 + SIGKILL) {
                ++killed;
                break;
            }
            moments.EndedBeforeIt();
        }
        const std::vector<std::string> bad = scene.TornFiles(*dir);
        for (const auto& [name, bytes] : ReadTree(dir->Path())) {
            temporaries += IsTemporary(name);
        }
        const ProcessResult rerun = RunProcess({PELERIN_BINARY, "sys", "P"}, In(*dir));
        const std::vector<std::string> differences = scene.DifferencesAfterRerun(*dir);
        std::lock_guard<std::mutex> lock(report);
        torn += static_cast<int>(bad.size());
        for (const auto& name : bad) {
            ADD_FAILURE() << "killed at " << at << " ms: torn " << name;
        }
        if (rerun.exit_code != 0 || !differences.empty()) {
            ++unfinished;
            ADD_FAILURE() << "killed at " << at << " ms: the rerun ended " << rerun.exit_code << " "
                          << rerun.err << " with " << differences.size()
                          << " files unlike an undisturbed run, first "
                          << (differences.empty() ? "" : differences[0]);
        }
    });
    std::printf(
        "[ figures  ] %d kills of %d runs of %ld ms; %d files torn; %d temporary files "
        "left, all gone after the rerun; %d reruns unfinished\n",
        killed.load(), kKills, run_ms, torn.load(), temporaries.load(), unfinished.load());
    EXPECT_GE(killed.load(), kKills * 4 / 5);
}

TEST(Killed, ANormalRunKeepsAPrefixOfTheStreamAndAcknowledgesOnlyWhatIsOnDisk) {
#ifdef PELERIN_SANITIZED_BUILD
    GTEST_SKIP() << "bound to the line's timing; the plain build kills these runs";
#endif
    encoder::GeneratorSettings settings;
    settings.days = 4;
    encoder::GeneratorState state;
    const std::string transfer = encoder::GenerateTransfer(settings, state);
    constexpr int kKills = 24;
    std::atomic<int> killed{0};
    std::atomic<int> acknowledged{0};
    std::mutex report;
    InParallel(kKills, 24, [&](int i) {
        std::mt19937 random(static_cast<unsigned>(1000 + i));
        // The pulse and the query take three seconds, the stream at 115200 baud about four,
        // the silence six, then "O" a second later and the filing two after that.
        const long at = 2500 + static_cast<long>(random() % 15000);
        TempDir dir;
        dir.Write("transfer.bin", transfer);
        Simulator logger(dir, {"--transfer", "transfer.bin", "--baud", "115200", "--quiet", "10"});
        const std::string system =
            SystemFile({"data/", logger.Link() + ",9600", "", "", NumberOfThisYear(41), "", "*"});
        dir.Write("sys.bib", system);
        ChildProcess run({PELERIN_BINARY, "sys"}, In(dir));
        std::this_thread::sleep_for(std::chrono::milliseconds(at));
        run.Signal(SIGKILL);
        const bool was_killed = run.Wait().exit_code == 128 + SIGKILL;
        const ProcessResult heard = logger.Wait();
        const std::string stored = dir.Read("data/pakdata/PakData.042");
        const bool o_sent = heard.err.find(" O\n") != std::string::npos;
        const std::string now = dir.Read("sys.bib");
        std::lock_guard<std::mutex> lock(report);
        killed += was_killed;
        acknowledged += o_sent;
        EXPECT_TRUE(stored == transfer.substr(0, stored.size())) << "killed at " << at << " ms";
        if (o_sent) {
            EXPECT_TRUE(stored == transfer) << "acknowledged, killed at " << at << " ms";
        }
        // Rewritten whole with the next number, of this year or, past New Year, of the next.
        const std::string next = "\r\n" + std::to_string(ThisYear() % 100) + "042\r\n";
        const std::string after_new_year = "\r\n" + std::to_string(ThisYear() % 100) + "001\r\n";
        EXPECT_TRUE(now == system || now.find(next) != std::string::npos ||
                    now.find(after_new_year) != std::string::npos)
            << "system file torn, killed at " << at << " ms";
    });
    std::printf("[ figures  ] %d kills of %d normal runs, %d of them after \"O\"\n", killed.load(),
                kKills, acknowledged.load());
    EXPECT_GE(killed.load(), kKills / 2);
}

}  // namespace
}  // namespace pelerin
