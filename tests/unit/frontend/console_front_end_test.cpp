// The console front end with a real terminal, a real file and real signals.
#include "frontend/ConsoleFrontEnd.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/TempDir.h"
#include "tools/simulator/Pty.h"

namespace pelerin {
namespace {

struct Shown {
    std::string err;
    bool exit_pressed = false;
};

// Steps the bar, shows the warning and a box with standard error on `err`.
void ShowSome(std::FILE* err) {
    // The log stream gets its own temporary file, so `err` holds only what the front end sends to
    // standard error.
    std::FILE* out = std::tmpfile();
    ConsoleFrontEnd front(out, err);
    front.SetProgressRange(0, 100, 1);
    // Fifty steps of 1 in a range of 0 to 100 leave the bar at 50%.
    for (int i = 0; i < 50; ++i) {
        front.StepProgress();
    }
    front.SetWarning("Backup filer bliver overskrevet !!!!!");
    front.ShowMessage(BoxKind::Error, "pelerin", "Read error (Error: 5) ");
    std::fclose(out);
}

TEST(ConsoleFrontEnd, TheBarAndTheRedWarningOnlyOnATerminal) {
    Pty pty;
    std::FILE* terminal = std::fopen(pty.SlavePath().c_str(), "w");
    ASSERT_NE(terminal, nullptr);
    ShowSome(terminal);
    // Closing flushes what is still buffered, so the read below gets the whole output.
    std::fclose(terminal);
    const std::string on_terminal = pty.Receive(1 << 16);
    // The bar is 40 cells wide, so 50% is 20 marks and 20 blanks; the carriage return redraws it
    // in place.
    EXPECT_NE(on_terminal.find("\r[" + std::string(20, '#') + std::string(20, ' ') + "] 50%"),
              std::string::npos);
    EXPECT_NE(on_terminal.find("\033[1;31mBackup filer bliver overskrevet !!!!!\033[0m"),
              std::string::npos);
    EXPECT_NE(on_terminal.find("pelerin: Read error (Error: 5) "), std::string::npos);

    TempDir dir;
    std::FILE* file = std::fopen((dir / "err").c_str(), "w");
    ShowSome(file);
    std::fclose(file);
    // The whole content is compared: a bar, a carriage return or a colour code in the file would
    // fail here.
    EXPECT_EQ(dir.Read("err"),
              "Backup filer bliver overskrevet !!!!!\npelerin: Read error (Error: 5) \n");
}

TEST(ConsoleFrontEnd, StopSignalsActAsExitAndASecondOneEndsTheApplication) {
    struct Case {
        const char* legend;
        int first;
        int second;
    };
    const Case cases[] = {
        {"Ctrl-C, then SIGTERM", SIGINT, SIGTERM},
        {"SIGTERM, then Ctrl-C", SIGTERM, SIGINT},
        {"a dropped terminal session, twice", SIGHUP, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        int exits = 0;
        {
            // The inner block destroys the front end before its streams are closed. Each case also
            // starts with a new one, for which the next signal is again the first.
            ConsoleFrontEnd front(out, err);
            front.SetExitHandler([&] { ++exits; });
            EXPECT_FALSE(front.PumpMessages());
            ::raise(c.first);
            // The first signal runs the exit handler once, but the pump still returns false, so
            // the program can finish in order.
            EXPECT_FALSE(front.PumpMessages());
            EXPECT_EQ(exits, 1);
            ::raise(c.second);
            EXPECT_TRUE(front.PumpMessages());
            EXPECT_TRUE(front.Terminating());
            // Still 1: the second signal ends the application without calling the handler again.
            EXPECT_EQ(exits, 1);
        }
        std::fclose(out);
        std::fclose(err);
    }
}

TEST(ConsoleFrontEnd, AReaderOfTheRunLogThatWentAwayDoesNotEndTheProgram) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // The read end is already closed, so a write here raises SIGPIPE, which by default kills the
    // process.
    std::FILE* out = ::fdopen(fds[1], "w");
    std::FILE* err = std::tmpfile();
    {
        ConsoleFrontEnd front(out, err);
        // Without the signal ignored, this write would end the test program.
        front.AddLogLine("09:30:00 Dataoverf\xF8rsel slut");
        // The error flag is set only once the write has reached the pipe, so this also shows that
        // AddLogLine does not leave the line in the stream's buffer.
        EXPECT_TRUE(std::ferror(out));
    }
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace pelerin
