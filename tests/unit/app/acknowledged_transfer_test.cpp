// A transfer the logger was told to forget is filed whole, by this run or by the next one,
// whatever stops come after "O". In test time, against a scripted logger.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Errors.h"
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
    // EXIT pressed `stops` times while the transfer is sorted after "O"; time moves on a
    // millisecond a pump, so the stops land inside the sort. Twice ends the run there.
    void StopDuringTheSort(int stops) {
        pumps_after_o = 0;
        front.on_pump = [this, stops](long) {
            clock.Advance(1);
            if (!logger.o_ticks.empty() && ++pumps_after_o == 50) {
                for (int i = 0; i < stops; ++i) {
                    front.PressExit();
                }
                front.terminating = stops > 1;
            }
        };
    }
    int pumps_after_o = 0;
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
        run.StopDuringTheSort(c.stops);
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

// Where the acknowledgment fails decides what becomes of the transfer, and the last line says
// that: a record that cannot be written leaves the data with the logger; an "O" that cannot be
// sent may have reached it, so the record stays and the next run files it.
TEST(AcknowledgedTransfer, AFailedAcknowledgmentSaysWhatBecameOfTheTransfer) {
    const struct {
        const char* legend;
        const char* fails_at;  // the byte whose write meets the failure
        const char* says;
        bool recorded;
    } cases[] = {
        {"the record cannot be written", "P", "but its record ", false},
        {"\"O\" cannot be sent", "O", "the line failed while \"O\" was sent: ", true},
    };
    const Transfers transfers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Logger run(transfers.first);
        const auto logger_hears = run.port.on_write;
        run.port.on_write = [&](const std::string& bytes) {
            logger_hears(bytes);
            if (bytes == c.fails_at && bytes == "P") {
                // Saved through a temporary file renamed over this name, which a folder refuses.
                std::filesystem::create_directory(run.Record());
            } else if (bytes == c.fails_at) {
                throw ECommError("Write error", 5);
            }
        };
        TPelerin& first = run.First();
        EXPECT_EQ(first.ExitCode(), static_cast<int>(ExitStatus::kIoError));
        EXPECT_NE(first.Outcome().find(c.says), std::string::npos) << first.Outcome();
        EXPECT_EQ(first.Outcome().find("fetches them again"), std::string::npos) << first.Outcome();
        EXPECT_EQ(FileExists(run.Record()), c.recorded);
        if (!c.recorded) {
            EXPECT_TRUE(run.logger.o_ticks.empty());
            EXPECT_NE(first.Outcome().find("the logger keeps its data"), std::string::npos);
            continue;
        }
        run.port.on_write = logger_hears;
        EXPECT_EQ(run.Next("", {"P"}).ExitCode(), 0);
        EXPECT_FALSE(run.dir.Exists("sys.bib.pending"));
        EXPECT_TRUE(run.dir.Exists("data/rawdata/K0106042.dat"));
    }
}

// A run that files an interrupted transfer and then meets a logger that never answers and a
// database it cannot reach: the status is the logger's, and the last line names both.
TEST(AcknowledgedTransfer, ALoggerThatNeverAnswersOutranksADatabaseBehindAfterACatchUp) {
    const Transfers transfers;
    Logger run(transfers.first);
    const auto logger_hears = run.port.on_write;
    run.port.on_write = [&](const std::string& bytes) {
        logger_hears(bytes);
        if (bytes == "O") {
            throw ECommError("Write error", 5);
        }
    };
    ASSERT_EQ(run.First().ExitCode(), static_cast<int>(ExitStatus::kIoError));
    ASSERT_TRUE(run.dir.Exists("sys.bib.pending"));

    run.port.on_write = logger_hears;
    run.com.ClosePort();
    run.front.terminating = false;
    RunSettings settings;
    settings.database = {DatabaseChoice::Engine::kSqlite, run.dir / "gone/sys.sqlite"};
    TPelerin& next = run.Start({run.dir / "sys"}, std::move(settings));
    next.FormCreate();
    EXPECT_EQ(next.ExitCode(), static_cast<int>(ExitStatus::kNoAnswer));
    const std::string said = next.Outcome();
    EXPECT_EQ(said.rfind("the logger on ", 0), 0u) << said;
    EXPECT_NE(said.find("did not answer six size queries"), std::string::npos) << said;
    EXPECT_NE(said.find("; then the files are filed; the station database is behind: "),
              std::string::npos)
        << said;
    EXPECT_FALSE(run.dir.Exists("sys.bib.pending"));
}

TEST(AcknowledgedTransfer, ACatchUpFilesOnlyTheTransferFileTheRecordWasWrittenFor) {
    struct Case {
        const char* legend;
        bool swap_file;   // another file under the transfer file's name
        bool old_record;  // the record as an earlier version wrote it, without the file's lines
        bool filed;
    };
    const Case cases[] = {
        {"the file as it was received is filed", false, false, true},
        {"another file under that name is refused and the record kept", true, false, false},
        {"a record of an earlier version files whatever file bears the name", false, true, true},
    };
    const Undisturbed undisturbed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Logger run(undisturbed.transfers.first);
        const std::string system = run.dir.Read("sys.bib");
        // Two stops during the sort after "O": nothing is filed and the record stays.
        run.StopDuringTheSort(2);
        TPelerin& first = run.First();
        run.front.on_pump = nullptr;
        EXPECT_EQ(first.ExitCode(), static_cast<int>(ExitStatus::kStopped));
        ASSERT_TRUE(run.dir.Exists("sys.bib.pending"));
        std::string record = run.dir.Read("sys.bib.pending");
        ASSERT_NE(
            record.find("transfer-size=" + std::to_string(undisturbed.transfers.first.size())),
            std::string::npos)
            << record;
        if (c.old_record) {
            record.erase(record.find("transfer-size="));
            run.dir.Write("sys.bib.pending", record);
        }
        if (c.swap_file) {
            run.dir.Write("data/pakdata/PakData.042", undisturbed.transfers.second);
        }
        run.front.messages.clear();
        TPelerin& next = run.Next("", {"P"});
        if (c.filed) {
            EXPECT_EQ(next.ExitCode(), 0);
            EXPECT_FALSE(run.dir.Exists("sys.bib.pending"));
            EXPECT_EQ(DifferingFiles(run.Filed(), undisturbed.after_first), NoFiles);
            continue;
        }
        EXPECT_EQ(next.ExitCode(), static_cast<int>(ExitStatus::kIoError));
        ASSERT_EQ(run.front.messages.size(), 1u);
        const std::string& said = run.front.messages[0].text;
        EXPECT_NE(said.find("PakData.042"), std::string::npos) << said;
        EXPECT_NE(
            said.find(std::to_string(undisturbed.transfers.first.size()) + " bytes with digest "),
            std::string::npos)
            << said;
        EXPECT_NE(
            said.find(std::to_string(undisturbed.transfers.second.size()) + " bytes with digest "),
            std::string::npos)
            << said;
        EXPECT_EQ(run.dir.Read("sys.bib.pending"), record);
        EXPECT_EQ(run.dir.Read("sys.bib"), system);
        EXPECT_FALSE(run.dir.Exists("data/rawdata/K0106042.dat"));
    }
}

}  // namespace
}  // namespace pelerin
