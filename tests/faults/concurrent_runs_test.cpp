// Two runs of one system at once, and the run after a killed one.
#include <signal.h>

#include <chrono>

#include "Scene.h"
#include "support/Simulator.h"

namespace pelerin {
namespace {

TEST(ConcurrentRuns, ASecondRunOfTheSameSystemEndsAtOnceAndTouchesNothing) {
    const Scene scene(2, 1);
    TempDir dir;
    scene.CopyTo(dir);
    ChildProcess first({PELERIN_BINARY, "sys", "P"}, In(dir));
    // The first is in its pause once it has logged the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const Tree during = ReadTree(dir.Path());
    const ProcessResult second = RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir));
    EXPECT_EQ(second.exit_code, 75);
    EXPECT_EQ(second.err,
              "pelerin: sys.bib is in use by another run of pelerin\n"
              "pelerin: another run of sys holds sys.bib.lock; nothing was touched: try again "
              "once it has ended\n");
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(ReadTree(dir.Path()), during);
    EXPECT_EQ(first.Wait().exit_code, 0);
    EXPECT_EQ(scene.TornFiles(dir), std::vector<std::string>{});
    EXPECT_EQ(Scene::Masked(ReadTree(dir.Path())), scene.new_tree);
}

TEST(ConcurrentRuns, AKilledRunBlocksNeitherTheSystemNorThePseudoTerminal) {
    // As an ordinary user, who cannot get past an exclusive hold that outlived its run.
    TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    Simulator logger(dir, {"--days", "4", "--quiet", "10", "--log", "sim.log"}, 120, true);
    dir.Write("sys.bib", SystemFile({"data/", logger.Link() + ",9600", "", "", NumberOfThisYear(41),
                                     "", "*"}));
    std::filesystem::permissions(dir / "sys.bib", std::filesystem::perms::all);
    ProcessOptions options = In(dir);
    options.as_nobody = true;
    ChildProcess first({PELERIN_BINARY, "sys"}, options);
    ASSERT_TRUE(WaitForEvent(dir, "sim.log", " T 1\n"));
    first.Signal(SIGKILL);
    EXPECT_EQ(first.Wait().exit_code, 128 + SIGKILL);

    const ProcessResult next = RunProcess({PELERIN_BINARY, "sys"}, options);
    EXPECT_EQ(next.exit_code, 0) << next.err;
    logger.Wait();
    EXPECT_NE(dir.Read("sim.log").find(" O\n"), std::string::npos);
    EXPECT_TRUE(dir.Exists("sys.html"));
}

}  // namespace
}  // namespace pelerin
