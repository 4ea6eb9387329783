// The logger simulator as an operator starts it: refusals that name the option at fault, and a
// pseudo-terminal given to a group, so that a run as another user can take the line.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/Simulator.h"
#include "support/Unprivileged.h"

namespace pelerin {
namespace {

TEST(Simulator, AValueOutOfRangeIsNamedWithTheOptionItBelongsTo) {
    const struct {
        std::vector<std::string> options;
        int status;
        const char* says;
    } cases[] = {
        {{"--days", "0.125"},
         64,
         "pelerin-logger: --days wants a whole number from 0 to 100000, not 0.125\n"},
        {{"--quiet"}, 64, "pelerin-logger: --quiet wants a whole number from 1 to 86400\n"},
        {{"--mode", "99"}, 64, "pelerin-logger: --mode wants an octal mode such as 0660, not 99\n"},
        {{"--dayz", "1"}, 64, "pelerin-logger: unexpected argument --dayz\n"},
        {{"--group", "no-such-group-here"}, 74, "pelerin-logger: no group no-such-group-here\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.front());
        TempDir dir;
        std::vector<std::string> argv = {
            std::string(PELERIN_TOOLS_DIR) + "/simulator/pelerin-logger", "--link", dir / "logger"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const ProcessResult result = RunProcess(argv, In(dir));
        EXPECT_EQ(result.exit_code, c.status);
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.says);
        EXPECT_FALSE(dir.Exists("logger"));
    }
}

TEST(Simulator, APseudoTerminalGivenToAGroupServesARunAsAnotherUser) {
    TempDir dir;
    Simulator logger(dir, {"--group", "nogroup", "--mode", "0660", "--stations", "1", "--days", "1",
                           "--quiet", "10", "--log", "logger.log"});
    struct stat line {};
    ASSERT_EQ(::stat(logger.Link().c_str(), &line), 0);
    const struct group* nogroup = ::getgrnam("nogroup");
    ASSERT_NE(nogroup, nullptr);
    EXPECT_EQ(line.st_gid, nogroup->gr_gid);
    EXPECT_EQ(line.st_mode & 07777, 0660u);

    dir.Write("sys.bib", SystemFile({"data/", logger.Link() + ",9600", "", "",
                                     NumberOfThisYear(123), "", "*"}));
    OpenToEveryone(dir.Path());
    const ProcessResult run = RunPelerin(dir, {"--console", "sys"}, /*as_nobody=*/true);
    logger.Stop();
    logger.Wait();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(dir.Read("logger.log").find(" T 1\n"), std::string::npos);
}

}  // namespace
}  // namespace pelerin
