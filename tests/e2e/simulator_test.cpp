// The logger simulator as an operator starts it: refusals that name the option at fault, a
// pseudo-terminal given to a group, so that a run as another user can take the line, and a
// logger that keeps time.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "normal_run_support.h"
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
        {{"--stations", "100"},
         64,
         "pelerin-logger: --stations wants a whole number from 1 to 99, not 100\n"},
        {{"--clock-ahead", "2d"},
         64,
         "pelerin-logger: --clock-ahead is a fault of a logger that keeps time: it wants "
         "--keep-time\n"},
        {{"--keep-time", "--clock-ahead", "1.5h"},
         64,
         "pelerin-logger: --clock-ahead wants a duration such as 90m, 3h or 2d, not 1.5h\n"},
        {{"--flat", "K02"},
         64,
         "pelerin-logger: a flat stretch is one of the shapes: --flat wants --shapes\n"},
    };
    // A fresh directory for each case keeps the last check honest: a link left by one case cannot
    // be taken for the next one's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.front());
        TempDir dir;
        // The options under test come after a valid --link, so the refusal can only be about them.
        std::vector<std::string> argv = {
            std::string(PELERIN_TOOLS_DIR) + "/simulator/pelerin-logger", "--link", dir / "logger"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const ProcessResult result = RunProcess(argv, In(dir));
        EXPECT_EQ(result.exit_code, c.status);
        // Only the first line is compared, so whatever follows it may change freely. With no
        // newline at all, npos + 1 wraps to 0, the text compared is empty and the case fails.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.says);
        // A refusal has to come before the pseudo-terminal is linked, or an operator would find a
        // line that nobody serves.
        EXPECT_FALSE(dir.Exists("logger"));
    }
}

TEST(Simulator, APseudoTerminalGivenToAGroupServesARunAsAnotherUser) {
    TempDir dir;
    Simulator logger(dir, {"--group", "nogroup", "--mode", "0660", "--stations", "1", "--days", "1",
                           "--quiet", "10", "--log", "logger.log"});
    struct stat line {};
    // stat follows the symbolic link, so the group and mode checked below are those of the
    // pseudo-terminal itself. Nothing waits here: the link must exist once the Simulator is
    // constructed.
    ASSERT_EQ(::stat(logger.Link().c_str(), &line), 0);
    const struct group* nogroup = ::getgrnam("nogroup");
    ASSERT_NE(nogroup, nullptr);
    EXPECT_EQ(line.st_gid, nogroup->gr_gid);
    // The mask drops the file type bits, which st_mode carries beside the permissions.
    EXPECT_EQ(line.st_mode & 07777, 0660u);

    dir.Write("sys.bib", SystemFile({"data/", logger.Link() + ",9600", "", "",
                                     NumberOfThisYear(123), "", "*"}));
    OpenToEveryone(dir.Path());
    const ProcessResult run = RunPelerin(dir, {"--console", "sys"}, /*as_nobody=*/true);
    // The log is read only after the logger has ended, so its last lines are in it.
    logger.Stop();
    logger.Wait();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(dir.Read("logger.log").find(" T 1\n"), std::string::npos);
}

// The logger's clock is placed with libfaketime, as the runs' clocks are.
ProcessResult RunAgainst(const TempDir& dir, const std::string& logger_clock,
                         std::vector<std::string> options, const std::string& run_time) {
    // The state file stays in the test's directory between calls, so a second call goes on where
    // the first one's logger left off. The options are taken by value, and the caller's list stays
    // as it was.
    options.insert(options.end(), {"--keep-time", "--state", "logger.state", "--quiet", "10"});
    Simulator logger(dir, options, 120, false, FakedIn(dir, logger_clock).environment);
    // The argument is worked out before the file is written: the first call in a directory finds
    // no sys.bib and takes 26041, a later one takes 26042.
    dir.Write("sys.bib", SystemOn(logger, dir.Exists("sys.bib") ? "26042" : "26041"));
    const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, FakedIn(dir, run_time));
    // A transfer too small to be acknowledged leaves the logger waiting for its "O".
    logger.Stop();
    logger.Wait();
    return run;
}

// Gives the last line that ends in CR LF, without its ending; text after that ending is ignored.
// For "a\r\nbc\r\n" end is 5 and start is 1, which gives the 2 characters from 3, "bc". Text
// without any CR LF comes back whole.
std::string LastLine(const std::string& file) {
    const size_t end = file.rfind("\r\n");
    // An ending at position 0 has nothing before it, and end - 1 would wrap round to npos and
    // search the whole text again.
    const size_t start =
        end == std::string::npos || end == 0 ? std::string::npos : file.rfind("\r\n", end - 1);
    return start == std::string::npos ? file.substr(0, end)
                                      : file.substr(start + 2, end - start - 2);
}

TEST(Simulator, ALoggerThatKeepsTimeSendsWhatItRecordedSinceTheLastRunUpToItsClock) {
    TempDir dir;
    const ProcessResult first =
        RunAgainst(dir, "2026-03-10 12:05:00", {"--days", "4"}, "2026-03-10 12:05:20");
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.err.find("clock"), std::string::npos) << first.err;
    // Four days of ten-minute records are 4 x 144 = 576 for a station, and 3 x 576 = 1728.
    EXPECT_NE(LastWord(first.err).find(" 3 stations, 1728 lines filed, 0 refused, 0 remarks"),
              std::string::npos)
        << first.err;
    // The first 21 characters are station, record number, date and time; the measured values after
    // them are left out. 12:00 is the last ten-minute mark before the logger's 12:05.
    EXPECT_EQ(LastLine(dir.Read("data/K0126000.dat")).substr(0, 21), "K01 0576 10-03 12:00 ");
    // The state holds the time and number of the next record to send, one past the last that was
    // filed.
    EXPECT_EQ(dir.Read("logger.state"), "2026-03-10 12:10 577\n") << "acknowledged";

    // Three hours and more later: the records of the pause, none after the logger's clock.
    const ProcessResult second =
        RunAgainst(dir, "2026-03-10 15:27:00", {"--days", "4"}, "2026-03-10 15:27:20");
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.err.find("clock"), std::string::npos) << second.err;
    // From 12:10 to 15:20 there are 20 ten-minute records for a station, 0577 to 0596, and 3 x 20
    // = 60. The --days 4 given again adds nothing, since the state file decides where to begin.
    EXPECT_NE(LastWord(second.err).find(" 3 stations, 60 lines filed, 0 refused, 0 remarks"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(LastLine(dir.Read("data/K0126000.dat")).substr(0, 21), "K01 0596 10-03 15:20 ");
}

TEST(Simulator, ALoggerThatKeepsTimeKeepsItsStateAsSoonAsItIsSetGoingOrItsClockPutRight) {
    // The faked time is 12:05 on 10 March in each case. A day ahead, the new logger has records up
    // to 12:00 on the 11th, yet its state stays at the first of them, number 1, as none was
    // acknowledged. A state five days past the clock is pulled back to 12:00, the latest mark
    // reached, and keeps its number 1300. A next record due at 12:10 is merely five minutes off,
    // so that state is left alone.
    const struct {
        const char* legend;
        std::string state;  // empty: none yet
        std::vector<std::string> options;
        std::string logs;
        std::string state_after;
    } cases[] = {
        {"a new logger, its clock a day ahead as asked",
         "",
         {"--days", "1", "--clock-ahead", "1d"},
         "the records of 2026-03-10 12:10 to 2026-03-11 12:00 by the logger's clock 2026-03-11 "
         "12:05",
         "2026-03-10 12:10 1\n"},
        {"a clock that ran ahead put right",
         "2026-03-15 12:40 1300\n",
         {},
         "the records of 2026-03-10 12:00 to 2026-03-10 12:00 by the logger's clock 2026-03-10 "
         "12:05",
         "2026-03-10 12:00 1300\n"},
        {"nothing recorded yet",
         "2026-03-10 12:10 577\n",
         {},
         "nothing recorded from 2026-03-10 12:10 by the logger's clock 2026-03-10 12:05",
         "2026-03-10 12:10 577\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        // An empty state means no file at all, which is how a new logger starts, and not a file
        // without content.
        if (!c.state.empty()) {
            dir.Write("logger.state", c.state);
        }
        std::vector<std::string> options = {"--keep-time", "--state", "logger.state", "--log",
                                            "sim.log"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Simulator logger(dir, options, 120, false, FakedIn(dir, "2026-03-10 12:05:00").environment);
        // Switched off before anyone asked: no "O" came.
        logger.Stop();
        logger.Wait();
        // The number of bytes before this text is left open; the period and the clock are compared
        // to the end of the line.
        EXPECT_NE(dir.Read("sim.log").find(" bytes to send, " + c.logs + "\n"), std::string::npos)
            << dir.Read("sim.log");
        EXPECT_EQ(dir.Read("logger.state"), c.state_after);
    }
}

}  // namespace
}  // namespace pelerin
