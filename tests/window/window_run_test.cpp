// Runs with the window, on a virtual X server of the test's own: they end by themselves and
// file exactly as console runs do, and the EXIT button stops a run as Ctrl-C does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "CloseRequest.h"
#include "e2e_support.h"
#include "normal_run_support.h"
#include "support/Simulator.h"
#include "support/Tree.h"
#include "tools/encoder/TransferGenerator.h"

namespace pelerin {

namespace {

// Xvfb on a display number it picks itself (-displayfd), so parallel tests never collide.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            problem_ = "pipe2 failed";
            return;
        }
        // The child's copy of the write end must outlive exec; it gets this number.
        const std::string fd_text = std::to_string(kDisplayFd);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], kDisplayFd);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1024x768x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        ::close(fds[0]);
        if (pid_ < 0 || number.empty()) {
            problem_ = "Xvfb did not start (Debian package xvfb)";
            return;
        }
        name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Up() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }
    const std::string& Problem() const { return problem_; }

  private:
    static constexpr int kDisplayFd = 9;
    pid_t pid_ = -1;
    std::string name_;
    std::string problem_;
};

// The id of a shown window whose name matches, once there is one; empty if none comes.
std::string FindWindow(const std::string& name, int seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        const ProcessResult found =
            RunProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", name});
        if (found.exit_code == 0 && !found.out.empty()) {
            return found.out.substr(0, found.out.find('\n'));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

const char kRunWindow[] = "Quillane Sorvik";

class WindowRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::access("/usr/bin/xdotool", X_OK) != 0) {
            GTEST_SKIP() << "xdotool is missing (Debian package xdotool)";
        }
        display_ = std::make_unique<VirtualDisplay>();
        if (!display_->Up()) {
            GTEST_SKIP() << display_->Problem();
        }
        // The children inherit it: pelerin, xdotool.
        ::setenv("DISPLAY", display_->Name().c_str(), 1);
    }

    std::unique_ptr<VirtualDisplay> display_;
};

TEST_F(WindowRun, AProcessOnlyRunEndsByItselfAndFilesAsAConsoleRunDoes) {
    // The generated lines begin on 1 January 2026; the runs are a few days later.
    const std::string time = "2026-01-10 12:00:00";
    TempDir window_dir;
    TempDir console_dir;
    for (const TempDir* dir : {&window_dir, &console_dir}) {
        dir->Write("sys.bib", SystemFile({"data/", "ttyUSB0,9600", "", "", "26042", "", "*"}));
        dir->Write("data/pakdata/PakData.042", GeneratedTransfer());
        std::filesystem::create_directories(*dir / "data/rawdata");
    }
    const ProcessResult window =
        RunProcess({PELERIN_BINARY, "--window", "sys", "P"}, FakedIn(window_dir, time));
    const ProcessResult console =
        RunProcess({PELERIN_BINARY, "--console", "sys", "P"}, FakedIn(console_dir, time));
    EXPECT_EQ(window.exit_code, 0) << window.err;
    EXPECT_EQ(console.exit_code, 0) << console.err;
    const Tree filed = FiledTree(window_dir);
    EXPECT_EQ(filed, FiledTree(console_dir));
    EXPECT_EQ(filed.count("data/rawdata/K0126042.dat"), 1u);
    // The run log still reaches standard output, as the console writes it.
    EXPECT_EQ(window.out, console.out);
}

TEST_F(WindowRun, ANormalRunEndsByItselfAndAcknowledges) {
    const std::string day = Today();
    TempDir dir;
    const std::string transfer = GeneratedTransfer();
    dir.Write("transfer.bin", transfer);
    Simulator logger(dir, {"--transfer", "transfer.bin"});
    dir.Write("sys.bib", SystemOn(logger, NumberOfThisYear(41)));
    const ProcessResult run = RunProcess({PELERIN_BINARY, "--window", "sys"}, In(dir));
    SKIP_IF_THE_DATE_TURNED(day);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(logger.Wait().exit_code, 0) << "\"O\" came";
    EXPECT_TRUE(dir.Read("data/pakdata/PakData.042") == transfer);
}

TEST_F(WindowRun, ExitDuringTheSizeQueryStopsTheRunAndItStillLeavesItsPages) {
    TempDir dir;
    Simulator logger(dir, {"--no-answer", "--quiet", "120", "--log", "sim.log"});
    const std::string system = SystemOn(logger, "01001");
    dir.Write("sys.bib", system);
    ChildProcess run({PELERIN_BINARY, "--window", "sys"}, In(dir));
    ASSERT_TRUE(WaitForEvent(dir, "sim.log", " T 1"));
    const std::string window = FindWindow(kRunWindow);
    ASSERT_FALSE(window.empty()) << "the window never showed";

    // The client area of the designed 403 x 165 frame at 265,167 (4-pixel border, 19-pixel
    // caption); no window manager runs here to frame it.
    const ProcessResult geometry = RunProcess({"/usr/bin/xdotool", "getwindowgeometry", window});
    EXPECT_NE(geometry.out.find("Position: 269,190"), std::string::npos) << geometry.out;
    EXPECT_NE(geometry.out.find("Geometry: 395x138"), std::string::npos) << geometry.out;

    // The middle of EXIT (335,110, 51 x 21).
    const ProcessResult click = RunProcess(
        {"/usr/bin/xdotool", "mousemove", "--window", window, "360", "120", "click", "1"});
    ASSERT_EQ(click.exit_code, 0) << click.err;
    const ProcessResult result = run.Wait();
    EXPECT_EQ(result.exit_code, 130) << result.err;
    EXPECT_EQ(dir.Read("sys.html"), ReportPage("sys", {}));
    EXPECT_EQ(dir.Read("sysrem.html"), RemarksPage("sys", {}));
    EXPECT_EQ(dir.Read("sys.bib"), system);
}

TEST_F(WindowRun, ClosingTheWindowClosesThePortAndTheNextTAfterItEndsTheRunWithItsError) {
    TempDir dir;
    Simulator logger(dir, {"--no-answer", "--quiet", "20", "--log", "sim.log"});
    const std::string system = SystemOn(logger, "01001");
    dir.Write("sys.bib", system);
    ChildProcess run({PELERIN_BINARY, "--window", "sys"}, In(dir));
    ASSERT_TRUE(WaitForEvent(dir, "sim.log", " T 1"));
    const std::string window = FindWindow(kRunWindow);
    ASSERT_FALSE(window.empty()) << "the window never showed";
    ASSERT_TRUE(AskToClose(window));

    // The next "T" fails on the closed port; the error box waits for OK, which the toolkit
    // puts under the pointer.
    ASSERT_FALSE(FindWindow("^pelerin$", 30).empty()) << "no error box";
    EXPECT_EQ(FindWindow(kRunWindow, 0), "") << "the window is still there";
    ASSERT_EQ(RunProcess({"/usr/bin/xdotool", "click", "1"}).exit_code, 0);
    const ProcessResult result = run.Wait();
    EXPECT_EQ(result.exit_code, 74) << result.err;
    EXPECT_EQ(result.err.rfind("pelerin: Write error (Error: 9) \n", 0), 0u) << result.err;
    EXPECT_FALSE(dir.Exists("sys.html"));
    EXPECT_EQ(dir.Read("sys.bib"), system);
}

TEST(WindowChoice, WindowWithoutADisplayIsAUsageError) {
    ::unsetenv("DISPLAY");
    TempDir dir;
    const std::string system = SystemFile({"data/", "ttyUSB0,9600", "", "", "01001", "", "*"});
    dir.Write("sys.bib", system);
    const ProcessResult run = RunProcess({PELERIN_BINARY, "--window", "sys"}, In(dir));
    EXPECT_EQ(run.exit_code, 64);
    EXPECT_EQ(run.err, "pelerin: --window needs a display: DISPLAY is not set\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.Read("sys.bib"), system);
    EXPECT_FALSE(dir.Exists("sys.html"));
}

}  // namespace
}  // namespace pelerin
