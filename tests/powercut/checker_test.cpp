// The checker itself: a save that flushes neither its bytes nor its directory entry is caught
// losing them; the program's own save is not.
#include <string>

#include "PowerCut.h"

namespace pelerin::powercut {
namespace {

// Each save runs once under recording; every disk state derived from its calls is then written out
// and read back. The two faulty saves are expected to fail, which shows that the check can tell
// them apart.
TEST(PowerCutChecker, FindsTheSavesThatACutUndoesAndPassesTheProgramsOwn) {
    struct Case {
        const char* legend;
        const char* how;
        bool sound;
    };
    const Case cases[] = {
        {"the program's save: old or new at every cut, new once \"O\" is out", "program", true},
        {"bytes never flushed: a cut leaves the renamed file empty", "no-file-flush", false},
        {"rename never flushed: a cut after \"O\" leaves the old file", "no-directory-flush",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        dir.Write("saved", "old\r\n");
        ProcessOptions options;
        options.cwd = dir.Path();
        const RecordedRun run = RecordRun({PELERIN_SAVE_DEMO, c.how}, dir, options);
        // The demo exits 0 only after writing "O", so a run that never told the logger ends the
        // whole test here.
        ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
        int bad = 0;
        const std::vector<CrashState> states = Recording(run.before, run.calls).States({});
        for (const CrashState& state : states) {
            TempDir cut;
            WriteState(state, cut);
            const std::string saved = cut.Read("saved");
            const bool whole = saved == "old\r\n" || saved == "new\r\n";
            const bool kept = !state.told_logger || saved == "new\r\n";
            // A state counts once even if both checks fail. With "old\r\n" on disk after "O",
            // whole is true and kept false, so bad grows by 1.
            bad += !whole || !kept;
        }
        // Without a minimum number of states, a sound case could pass with nothing checked.
        EXPECT_GE(states.size(), 3u);
        EXPECT_EQ(bad == 0, c.sound) << bad << " of " << states.size() << " disks lost the save";
    }
}

}  // namespace
}  // namespace pelerin::powercut
