// The console front end with a real terminal, a real file and real signals.
#include "platform/ConsoleFrontEnd.h"

#include <gtest/gtest.h>
#include <signal.h>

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
    std::FILE* out = std::tmpfile();
    // Whether the bar and the colour appear depends on `err` alone; `out` is an ordinary file in
    // both uses of this helper.
    ConsoleFrontEnd front(out, err);
    front.SetProgressRange(0, 100, 1);
    for (int i = 0; i < 50; ++i) {
        front.StepProgress();
    }
    front.SetWarning("Backup filer bliver overskrevet !!!!!");
    front.ShowMessage(BoxKind::Error, "pelerin", "Read error (Error: 5) ");
    std::fclose(out);
}

TEST(ConsoleFrontEnd, TheBarAndTheRedWarningOnlyOnATerminal) {
    Pty pty;
    // Opened by its path, the slave side is a real terminal to the front end, unlike the plain
    // file used further down.
    std::FILE* terminal = std::fopen(pty.SlavePath().c_str(), "w");
    ASSERT_NE(terminal, nullptr);
    ShowSome(terminal);
    std::fclose(terminal);
    const std::string on_terminal = pty.Receive(1 << 16);
    EXPECT_NE(on_terminal.find("\r[" + std::string(20, '#') + std::string(20, ' ') + "] 50%"),
              std::string::npos);
    // The warning is wrapped in the escape codes for bold red and then reset, so text after it
    // keeps the normal colour.
    EXPECT_NE(on_terminal.find("\033[1;31mBackup filer bliver overskrevet !!!!!\033[0m"),
              std::string::npos);
    EXPECT_NE(on_terminal.find("pelerin: Read error (Error: 5) "), std::string::npos);

    // The same calls on a plain file must leave just the two messages, each ended by a newline.
    TempDir dir;
    std::FILE* file = std::fopen((dir / "err").c_str(), "w");
    ShowSome(file);
    std::fclose(file);
    EXPECT_EQ(dir.Read("err"),
              "Backup filer bliver overskrevet !!!!!\npelerin: Read error (Error: 5) \n");
}

TEST(ConsoleFrontEnd, SigtermActsAsExitAndASecondSignalEndsTheApplication) {
    // Each signal takes a turn as the first, with the other one as the second, so neither the kind
    // nor the order may matter.
    for (const int first : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(first == SIGINT ? "SIGINT" : "SIGTERM");
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        int exits = 0;
        {
            ConsoleFrontEnd front(out, err);
            front.SetExitHandler([&] { ++exits; });
            // Without a signal the pump reports nothing, which makes the later results the
            // signals' doing.
            EXPECT_FALSE(front.PumpMessages());
            ::raise(first);
            EXPECT_FALSE(front.PumpMessages());
            // One signal gives one exit request and leaves the application running; the handler's
            // count must stay at 1 after the second signal too.
            EXPECT_EQ(exits, 1);
            ::raise(first == SIGINT ? SIGTERM : SIGINT);
            // The second signal makes the pump return true, and Terminating agrees with it
            // afterwards.
            EXPECT_TRUE(front.PumpMessages());
            EXPECT_TRUE(front.Terminating());
            EXPECT_EQ(exits, 1);
        }
        std::fclose(out);
        std::fclose(err);
    }
}

}  // namespace
}  // namespace pelerin
