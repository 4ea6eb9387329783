// A crash at every step of writing a file: each crash leaves the files old or new, whole, and
// a rerun finishes the job.
#include <signal.h>

#include <mutex>

#include "Scene.h"

namespace pelerin {
namespace {

// Cuts a run at one step of writing after another, each time in a fresh copy of the scene, until
// CrashAtEveryStep has been through them. After each crash the files are checked for torn ones,
// then the same command runs again without a crash and its result is compared with an undisturbed
// run. The counters are shared between the checks and feed the closing line of figures.
TEST(CrashPoint, EveryStepOfAProcessOnlyRunCanBeCutAndARerunFinishesTheJob) {
    const Scene scene(3, 2);
    std::atomic<int> torn{0};
    std::atomic<int> unfinished{0};
    std::mutex report;
    const int steps = CrashAtEveryStep(
        400,
        [&](int k, const TempDir& dir) {
            scene.CopyTo(dir);
            return RunCrashedAt(k, dir);
        },
        [&](int k, const TempDir& dir) {
            // Must come before the rerun, which may rewrite a torn file and hide the damage.
            const std::vector<std::string> bad = scene.TornFiles(dir);
            const ProcessResult rerun = RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir));
            const std::vector<std::string> differences = scene.DifferencesAfterRerun(dir);
            std::lock_guard<std::mutex> lock(report);
            torn += static_cast<int>(bad.size());
            for (const auto& name : bad) {
                ADD_FAILURE() << "crash at step " << k << ": torn " << name;
            }
            if (rerun.exit_code != 0 || !differences.empty()) {
                ++unfinished;
                ADD_FAILURE() << "crash at step " << k << ": the rerun ended " << rerun.exit_code
                              << " with " << differences.size()
                              << " files unlike an undisturbed run";
            }
        });
    std::printf(
        "[ figures  ] %d steps of writing, %d crashes; %d files torn; %d reruns "
        "unfinished\n",
        steps, steps, torn.load(), unfinished.load());
}

}  // namespace
}  // namespace pelerin
