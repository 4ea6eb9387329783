// A transfer the logger was told to forget is filed whole, by this run or by the next one,
// whatever stops come after "O". In test time, against a scripted logger.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "run_fixture.h"
#include "support/Tree.h"
#include "tools/encoder/TransferGenerator.h"

namespace pelerin {
namespace {

const std::vector<std::string> NoFiles;

// Two transfers in a row of a logger with three stations, each more than 32 KB.
struct Transfers {
    Transfers() {
        encoder::GeneratorSettings settings;
        settings.days = 4;
        encoder::GeneratorState state;
        first = encoder::GenerateTransfer(settings, state);
        second = encoder::GenerateTransfer(settings, state);
    }
    std::string first;
    std::string second;
};

// A system "sys" with data directory "data/" whose last transfer was 06041.
struct Logger : RunFixture {
    explicit Logger(const std::string& first_stream) {
        WriteSystemFile({dir / "data/", "ttyS0,9600", "", "", "06041", "", "*"});
        logger.AnswerAttempt(1, "OK\n");
        logger.StreamAfterP(200, first_stream);
    }
    // A run after the first: the logger answers again and sends `stream`.
    TPelerin& Next(const std::string& stream, std::vector<std::string> arguments = {}) {
        // A new process: the port opened afresh, the application not ending.
        com.ClosePort();
        front.terminating = false;
        logger.AnswerAttempt(logger.attempts + 1, "OK\n");
        logger.NextStream(stream);
        arguments.insert(arguments.begin(), dir / "sys");
        TPelerin& run = Start(arguments);
        run.FormCreate();
        return run;
    }
    TPelerin& First() {
        TPelerin& run = Start({dir / "sys"});
        run.FormCreate();
        return run;
    }
    // The data directory and the system file, which must not depend on where the test ran.
    Tree Filed() const {
        Tree tree = ReadTree(dir / "data");
        std::string system = dir.Read("sys.bib");
        system.replace(0, (dir / "data/").size(), "data/");
        tree["sys.bib"] = system;
        return tree;
    }
    std::string Record() const { return dir / "sys.bib.pending"; }
};

// What a run that nobody disturbs leaves after the first transfer, and after both.
struct Undisturbed {
    Undisturbed() {
        Logger run(transfers.first);
        EXPECT_EQ(run.First().ExitCode(), 0);
        after_first = run.Filed();
        EXPECT_EQ(run.Next(transfers.second).ExitCode(), 0);
        after_both = run.Filed();
    }
    Transfers transfers;
    Tree after_first;
    Tree after_both;
};

TEST(AcknowledgedTransfer, TheRecordIsOnDiskWhenOGoesOutAndGoneOnceTheTransferIsFiled) {
    const Undisturbed undisturbed;
    Logger run(undisturbed.transfers.first);
    bool record_at_o = false;
    const auto logger_hears = run.port.on_write;
    run.port.on_write = [&](const std::string& bytes) {
        if (bytes == "O") {
            record_at_o = FileExists(run.Record());
        }
        logger_hears(bytes);
    };
    EXPECT_EQ(run.First().ExitCode(), 0);
    EXPECT_TRUE(record_at_o);
    EXPECT_FALSE(run.dir.Exists("sys.bib.pending"));
    EXPECT_EQ(DifferingFiles(run.Filed(), undisturbed.after_first), NoFiles);
}

TEST(AcknowledgedTransfer, StopsAfterOAreFiledWholeByThisRunOrTheNext) {
    struct Case {
        const char* legend;
        int stops;            // after "O", while the transfer is sorted
        bool filed_now;       // by this run; otherwise by the next
        bool next_is_normal;  // the next run fetches as well; else it is process-only
    };
    const Case cases[] = {
        {"EXIT: the sort is not cut short and the transfer is filed", 1, true, true},
        {"EXIT twice: nothing filed, a process-only run files it", 2, false, false},
        {"EXIT twice: nothing filed, the next normal run files it first", 2, false, true},
    };
    const Undisturbed undisturbed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Logger run(undisturbed.transfers.first);
        const std::string system = run.dir.Read("sys.bib");
        // Time moves on a millisecond a pump, so the stops land inside the sort.
        int pumps_after_o = 0;
        run.front.on_pump = [&](long) {
            run.clock.Advance(1);
            if (!run.logger.o_ticks.empty() && ++pumps_after_o == 50) {
                for (int i = 0; i < c.stops; ++i) {
                    run.front.PressExit();
                }
                run.front.terminating = c.stops > 1;
            }
        };
        TPelerin& first = run.First();
        run.front.on_pump = nullptr;
        EXPECT_EQ(first.ExitCode(), static_cast<int>(ExitStatus::kStopped));
        ASSERT_EQ(run.logger.o_ticks.size(), 1u);
        if (c.filed_now) {
            EXPECT_EQ(first.Outcome(),
                      "stopped on request after the logger was told to forget transfer 06042; it "
                      "was filed whole first");
            EXPECT_EQ(DifferingFiles(run.Filed(), undisturbed.after_first), NoFiles);
            EXPECT_FALSE(run.dir.Exists("sys.bib.pending"));
            continue;
        }
        EXPECT_EQ(first.Outcome(),
                  "stopped twice while transfer 06042, which the logger was told to forget, was "
                  "being sorted: nothing of it was filed; " +
                      run.Record() + " records it and the next run files it first");
        EXPECT_EQ(run.dir.Read("sys.bib"), system);
        EXPECT_FALSE(run.dir.Exists("data/rawdata/K0106042.dat"));
        ASSERT_TRUE(run.dir.Exists("sys.bib.pending"));

        run.front.log.clear();
        TPelerin& next =
            c.next_is_normal ? run.Next(undisturbed.transfers.second) : run.Next("", {"P"});
        EXPECT_EQ(next.ExitCode(), 0);
        const std::string said = next.Outcome();
        if (c.next_is_normal) {
            EXPECT_EQ(said.rfind("run 06043 done in ", 0), 0u) << said;
            EXPECT_NE(said.find("; first the interrupted transfer 06042: "), std::string::npos)
                << said;
        } else {
            EXPECT_EQ(said.rfind("run 06042 (an interrupted transfer) done in ", 0), 0u) << said;
        }
        EXPECT_FALSE(run.dir.Exists("sys.bib.pending"));
        ASSERT_FALSE(run.front.log.empty());
        EXPECT_NE(run.front.log[1].find(" Afbrudt overf\xF8rsel 06042 arkiveres"),
                  std::string::npos)
            << run.front.log[1];
        EXPECT_NE(run.dir.Read("sys.html").find("Afbrudt overf\xF8rsel 06042:<BR>"),
                  std::string::npos);
        EXPECT_EQ(DifferingFiles(run.Filed(), c.next_is_normal ? undisturbed.after_both
                                                               : undisturbed.after_first),
                  NoFiles);
    }
}

TEST(AcknowledgedTransfer, ACrashBetweenTheSystemFileAndClearingTheRecordAdvancesNothingTwice) {
    const Undisturbed undisturbed;
    Logger run(undisturbed.transfers.first);
    EXPECT_EQ(run.First().ExitCode(), 0);
    // The system file holds 06042 and the record of 06042 is still there.
    SavePendingTransfer(run.Record(),
                        {"06042", {run.dir / "data/", run.dir / "data/", 6, 6, false, {}}});
    EXPECT_EQ(run.Next(undisturbed.transfers.second).ExitCode(), 0);
    EXPECT_FALSE(run.dir.Exists("sys.bib.pending"));
    // Filing 06042 again changes none of its files; the new transfer is 06043.
    EXPECT_EQ(DifferingFiles(run.Filed(), undisturbed.after_both), NoFiles);
}

TEST(AcknowledgedTransfer, ARecordThatCannotBeReadEndsTheRunBeforeThePortIsOpened) {
    const Transfers transfers;
    Logger run(transfers.first);
    const std::string system = run.dir.Read("sys.bib");
    run.dir.Write("sys.bib.pending", "number=06042\r\ndata-directory=data/\r\n");
    TPelerin& pelerin = run.First();
    EXPECT_EQ(pelerin.ExitCode(), static_cast<int>(ExitStatus::kIoError));
    ASSERT_EQ(run.front.messages.size(), 1u);
    EXPECT_NE(run.front.messages[0].text.find("sys.bib.pending"), std::string::npos)
        << run.front.messages[0].text;
    EXPECT_EQ(run.port.opens, 0);
    EXPECT_EQ(run.dir.Read("sys.bib"), system);
    EXPECT_EQ(run.dir.Read("sys.bib.pending"), "number=06042\r\ndata-directory=data/\r\n");
}

}  // namespace
}  // namespace pelerin
