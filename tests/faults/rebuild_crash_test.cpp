// A rebuild cut at every step of writing: every file stays old or new, whole; the next run puts
// the old set back or lets the new one be, and the next rebuild makes the new one.
#include <mutex>

#include "Scene.h"
#include "rebuild_support.h"

namespace pelerin {
namespace {

// The files that are neither as `old_tree` nor as `new_tree` has them.
std::vector<std::string> Torn(const Tree& now, const Tree& old_tree, const Tree& new_tree) {
    std::vector<std::string> torn;
    for (const auto& [name, bytes] : now) {
        const auto old_file = old_tree.find(name);
        const auto new_file = new_tree.find(name);
        if ((old_file == old_tree.end() || old_file->second != bytes) &&
            (new_file == new_tree.end() || new_file->second != bytes)) {
            torn.push_back(name);
        }
    }
    for (const auto& [name, bytes] : old_tree) {
        if (new_tree.count(name) != 0 && now.count(name) == 0) {
            torn.push_back(name + " (gone)");
        }
    }
    return torn;
}

TEST(RebuildCrash, EveryStepOfARebuildCanBeCutAndTheOldSetOrTheNewOneStands) {
    const RebuildScene scene;
    std::atomic<int> put_back{0};
    std::mutex report;
    const auto crash = [&](int k, const TempDir& dir) {
        RebuildScene::CopyTo(scene.hurt, dir);
        ProcessOptions options = In(dir);
        options.environment = {"PELERIN_CRASH_AT=" + std::to_string(k)};
        return RunProcess({PELERIN_CRASH_BINARY, "--database", "none", "--rebuild", "sys"},
                          options);
    };
    const auto after = [&](int k, const TempDir& dir) {
        const std::vector<std::string> torn =
            Torn(ArchiveTree(dir), scene.hurt_tree, scene.good_tree);
        // Any run of the system settles a swap cut short first; --sync does no more.
        const ProcessResult next = RunProcess({PELERIN_BINARY, "--sync", "sys"}, In(dir));
        const Tree settled = ArchiveTree(dir);
        const bool old_set = settled == scene.hurt_tree;
        const bool new_set = settled == scene.good_tree;
        const bool folders_left =
            !KeptFolders(dir, "DATA2026").empty() || !KeptFolders(dir, "DATA2027").empty();
        const ProcessResult rebuild =
            RunProcess({PELERIN_BINARY, "--database", "none", "--rebuild", "sys"}, In(dir));
        const bool rebuilt = ArchiveTree(dir) == scene.good_tree;

        std::lock_guard<std::mutex> lock(report);
        put_back += old_set;
        for (const std::string& name : torn) {
            ADD_FAILURE() << "crash at step " << k << ": torn " << name;
        }
        EXPECT_EQ(next.exit_code, 0) << "after step " << k << ": " << next.err;
        EXPECT_TRUE(old_set || new_set)
            << "crash at step " << k << ": after the next run "
            << DifferingFiles(settled, scene.good_tree).size() << " files differ from the new set";
        // A swap put back leaves no folder of old versions that are not old.
        EXPECT_FALSE(old_set && folders_left) << "crash at step " << k;
        EXPECT_EQ(rebuild.exit_code, 0) << "after step " << k << ": " << rebuild.err;
        EXPECT_TRUE(rebuilt) << "crash at step " << k << ": the rebuild after it left "
                             << DifferingFiles(ArchiveTree(dir), scene.good_tree).size()
                             << " files unlike the new set";
    };
    const int steps = CrashAtEveryStep(400, crash, after);
    std::printf("[ figures  ] %d steps of writing; %d old sets put back\n", steps, put_back.load());
}

}  // namespace
}  // namespace pelerin
