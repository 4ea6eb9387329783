// A crash at every step of writing a file: each crash leaves the files old or new, whole, and
// a rerun finishes the job.
#include <signal.h>

#include <mutex>

#include "Scene.h"

namespace pelerin {
namespace {

TEST(CrashPoint, EveryStepOfAProcessOnlyRunCanBeCutAndARerunFinishesTheJob) {
    const Scene scene(3, 2);
    // Steps are tried in parallel; the first that the run gets past without a crash is its end.
    std::atomic<int> end{1 << 20};
    std::atomic<int> crashed{0};
    std::atomic<int> torn{0};
    std::atomic<int> unfinished{0};
    std::mutex report;
    InParallel(400, 12, [&](int i) {
        const int k = i + 1;
        if (k > end) {
            return;
        }
        TempDir dir;
        scene.CopyTo(dir);
        ProcessOptions options = In(dir);
        options.environment = {"PELERIN_CRASH_AT=" + std::to_string(k)};
        const ProcessResult run = RunProcess({PELERIN_CRASH_BINARY, "sys", "P"}, options);
        if (run.exit_code == 0) {
            int seen = end;
            while (k < seen && !end.compare_exchange_weak(seen, k)) {
            }
            return;
        }
        const std::vector<std::string> bad = scene.TornFiles(dir);
        const ProcessResult rerun = RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir));
        const std::vector<std::string> differences = scene.DifferencesAfterRerun(dir);
        std::lock_guard<std::mutex> lock(report);
        crashed += run.exit_code == 128 + SIGKILL;
        EXPECT_EQ(run.exit_code, 128 + SIGKILL) << "step " << k << ": " << run.err;
        torn += static_cast<int>(bad.size());
        for (const auto& name : bad) {
            ADD_FAILURE() << "crash at step " << k << ": torn " << name;
        }
        if (rerun.exit_code != 0 || !differences.empty()) {
            ++unfinished;
            ADD_FAILURE() << "crash at step " << k << ": the rerun ended " << rerun.exit_code
                          << " with " << differences.size() << " files unlike an undisturbed run";
        }
    });
    std::printf(
        "[ figures  ] %d steps of writing, %d crashes; %d files torn; %d reruns "
        "unfinished\n",
        end.load() - 1, crashed.load(), torn.load(), unfinished.load());
    EXPECT_LT(end.load(), 400) << "the run never got past its crash steps";
    EXPECT_EQ(crashed.load(), end.load() - 1);
}

}  // namespace
}  // namespace pelerin
