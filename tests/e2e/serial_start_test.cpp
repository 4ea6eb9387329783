// Normal-mode starts against a pseudo-terminal standing in for the logger's serial line.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "e2e_support.h"
#include "support/Pty.h"

namespace pelerin {
namespace {

// Starts the program with the slave side of a pseudo-terminal as its device and watches from the
// master side. No test sends any data, so the runs find a silent line and end by themselves or by
// a signal. WaitUntilPortHeld has to come before anything that depends on the port being open:
// reading its settings, starting a second run or sending the signal. Working directories are
// separate per run, so that the system files and pages do not mix.
ProcessOptions In(const TempDir& dir) {
    ProcessOptions options;
    options.cwd = dir.Path();
    return options;
}

// True once a program has put the slave side into raw mode, that is, holds the port.
bool WaitUntilPortHeld(const Pty& pty) {
    // A steady clock keeps the ten-second limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        termios tio{};
        // On Linux the master reports the settings of the pair. A new pseudo-terminal is in
        // canonical mode, so a cleared ICANON means that a program has set it.
        if (::tcgetattr(pty.Master(), &tio) == 0 && (tio.c_lflag & ICANON) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int ThisYear() {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    return local.tm_year + 1900;
}

TEST(SerialStart, OpensTheDeviceRaw9600_8N1AndEndsAfterThePulse) {
    TempDir dir;
    Pty pty;
    const int year = ThisYear();
    const std::string data = dir / ("DATA" + std::to_string(year) + "/");
    // For 2027 the number is 27 * 1000 + 41 = 27041. Its year agrees with the DATA directory, so
    // the run stays in that directory.
    dir.Write("sys.bib", SystemFile({data, pty.SlavePath() + ",9600", "", "",
                                     std::to_string(year % 100 * 1000 + 41), "", "K01"}));
    ChildProcess child({PELERIN_BINARY, "sys"}, In(dir));
    ASSERT_TRUE(WaitUntilPortHeld(pty));
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.Master(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    // The mask covers character size, parity and stop bits; equal to CS8 alone means eight bits,
    // no parity and one stop bit.
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);

    const ProcessResult result = child.Wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(" Nyt bibliotek : " + data + "pakdata/\n"), std::string::npos)
        << result.out;
    EXPECT_TRUE(dir.Exists("sys.html"));
    EXPECT_TRUE(dir.Exists("sysrem.html"));
}

struct YearCase {
    const char* legend;
    int stored_year;
};

TEST(SerialStart, ATurnOfTheYearMovesToTheYearDirectoryForwardAndBackward) {
    const int year = ThisYear();
    // Both years must lead to the directory of the current year. For 2006 the stored number is 6 *
    // 1000 + 45 = 6045, written without a leading zero.
    const YearCase cases[] = {{"an earlier year", 2006}, {"a later year", year + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        Pty pty;
        const std::string old_dir = dir / ("M/DATA" + std::to_string(c.stored_year) + "/");
        const std::string new_dir = dir / ("M/DATA" + std::to_string(year) + "/");
        std::filesystem::create_directories(old_dir);
        dir.Write("sys.bib",
                  SystemFile({old_dir, pty.SlavePath() + ",9600", "", "",
                              std::to_string(c.stored_year % 100 * 1000 + 45), "", "K01"}));
        const ProcessResult result = RunProcess({PELERIN_BINARY, "sys"}, In(dir));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_TRUE(dir.Exists("M/DATA" + std::to_string(year) + "/pakdata"));
        EXPECT_TRUE(dir.Exists("M/DATA" + std::to_string(year) + "/rawdata"));
        EXPECT_NE(result.out.find(" Nyt bibliotek : " + new_dir + "rawdata/\n"), std::string::npos)
            << result.out;
        // The newline right after the path matters: the lines for the subdirectories begin with
        // the same path but go on with a name.
        EXPECT_EQ(result.out.find(" Nyt bibliotek : " + new_dir + "\n"), std::string::npos)
            << "the year directory itself is made by the year check, without a log line";
    }
}

TEST(SerialStart, ASecondRunOnAHeldDeviceGetsBusy) {
    // Two directories give each run its own sys.bib and lock file, so the device is the only thing
    // they compete for.
    TempDir first_dir;
    TempDir second_dir;
    Pty pty;
    const std::string system =
        SystemFile({"d/", pty.SlavePath() + ",9600", "", "", "01001", "", "K01"});
    first_dir.Write("sys.bib", system);
    second_dir.Write("sys.bib", system);
    ChildProcess first({PELERIN_BINARY, "sys"}, In(first_dir));
    ASSERT_TRUE(WaitUntilPortHeld(pty));

    const ProcessResult second = RunProcess({PELERIN_BINARY, "sys"}, In(second_dir));
    EXPECT_EQ(second.exit_code, 74);
    // Error 16 is EBUSY on Linux.
    EXPECT_EQ(second.err, "pelerin: Error accessing specified device (Error: 16) \n");
    EXPECT_FALSE(second_dir.Exists("sys.html"));

    EXPECT_EQ(first.Wait().exit_code, 0);
}

TEST(SerialStart, AnInterruptActsAsExitAndTheRunStillLeavesItsPages) {
    TempDir dir;
    Pty pty;
    dir.Write("sys.bib", SystemFile({"d/", pty.SlavePath() + ",9600", "", "", "01001", "", "K01"}));
    ChildProcess child({PELERIN_BINARY, "sys"}, In(dir));
    ASSERT_TRUE(WaitUntilPortHeld(pty));
    child.Signal(SIGINT);
    const ProcessResult result = child.Wait();
    // 130 is 128 + 2, the shell's convention for a program ended by signal 2, SIGINT.
    EXPECT_EQ(result.exit_code, 130);
    EXPECT_NE(dir.Read("sysrem.html").find("Ingen bem\xE6rkninger <BR><BR>\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace pelerin
