// Normal runs of the program against the logger simulator on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "e2e_support.h"
#include "normal_run_support.h"
#include "support/Simulator.h"
#include "support/Tree.h"
#include "tools/encoder/RecordScript.h"
#include "tools/encoder/TransferGenerator.h"

namespace pelerin {

namespace {

// The same bytes go through the program twice, once fetched from the simulator and once read from
// a PakData file put in place beforehand, and the two directories are then compared file by file.
// Both runs get the same faked clock, so names and contents that hang on the date can agree.
TEST(NormalRun, FetchesFilesAndAcknowledgesLikeAProcessOnlyRunOfTheSameBytes) {
    // The generated lines begin on 1 January 2026; the runs are a few days later.
    const std::string time = "2026-01-10 12:00:00";
    TempDir dir;
    const std::string transfer = GeneratedTransfer();
    ASSERT_GT(transfer.size(), 32768u);
    dir.Write("transfer.bin", transfer);
    // The simulator comes before the system file because SystemOn needs its Link() for the device
    // line.
    Simulator logger(dir, {"--transfer", "transfer.bin"});
    dir.Write("sys.bib", SystemOn(logger, "26041"));

    // The stored number is that of the last run. This run adds one, 26041 to 26042, and the last
    // three digits name its transfer file, PakData.042.
    const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, FakedIn(dir, time));
    const ProcessResult heard = logger.Wait();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Messages(run.err), "");
    const std::string number = "26042";
    // rfind with position 0 tests for a prefix only. The elapsed seconds that follow vary from run
    // to run, so this check stops before them and the next one starts after them.
    EXPECT_EQ(LastWord(run.err).rfind("run " + number + " done in ", 0), 0u) << run.err;
    // 1728 lines over 3 stations and 4 days are 144 for a station and day, one every ten minutes.
    EXPECT_NE(LastWord(run.err).find(" s: " + std::to_string(transfer.size()) +
                                     " bytes, 3 stations, 1728 lines filed, 0 refused, "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find(" Der skal hentes 32 KB data\n"), std::string::npos) << run.out;
    // The run log reaches the terminal in UTF-8.
    EXPECT_NE(run.out.find(" Dataoverf\xC3\xB8rsel slut\nCheck af data\n"), std::string::npos);
    EXPECT_EQ(heard.exit_code, 0) << heard.err;
    // The whole conversation in order: one size query (T), the request for the data (P), the
    // stream, and the acknowledgement (O). The O must come last, since the bytes have to be on
    // this side before the logger is told so.
    const std::vector<std::string> expected = {
        "line 9600 8N1 raw", "T 1", "P",
        "stream of " + std::to_string(transfer.size()) + " bytes sent", "O"};
    std::vector<std::string> events = Events(heard.err);
    events.erase(events.begin(), events.begin() + 2);  // the link and the wait
    EXPECT_EQ(events, expected);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two transfers of more than 32
    // KB.
    EXPECT_TRUE(dir.Read("data/pakdata/PakData.042") == transfer);

    // The same bytes filed by a process-only run give the same files.
    TempDir again;
    // The system file is copied after the first run, so it already says 26042. A process-only run
    // works on the stored number without raising it, which is why the bytes go in as PakData.042
    // and both system files end alike.
    again.Write("sys.bib", dir.Read("sys.bib"));
    again.Write("data/pakdata/PakData.042", transfer);
    // The fetching run started without a data directory and made this one itself; here it is put
    // in place beforehand.
    std::filesystem::create_directories(again / "data/rawdata");
    const ProcessResult process_only =
        RunProcess({PELERIN_BINARY, "sys", "P"}, FakedIn(again, time));
    EXPECT_EQ(process_only.exit_code, 0) << process_only.err;
    const Tree filed = FiledTree(dir);
    EXPECT_EQ(filed, FiledTree(again));
    // Only the number has moved on; the other lines of the system file are as they were written.
    EXPECT_EQ(filed.at("sys.bib"), SystemOn(logger, "26042"));
    const std::string yy = "26";
    // The raw copy carries the number of the run, K0126042.dat, while the station's running file
    // for the year ends in 000.
    EXPECT_EQ(filed.count("data/rawdata/K01" + yy + "042.dat"), 1u);
    EXPECT_EQ(filed.count("data/K01" + yy + "000.dat"), 1u);
}

// This run goes by the real clock and takes about a minute. The day is noted before it and
// compared after it, because a run across midnight could meet another date than the one the test
// set out with.
TEST(NormalRun, ALoggerThatNeverAnswersEndsWithItsOwnStatusAndThePages) {
#ifdef PELERIN_SANITIZED_BUILD
    GTEST_SKIP() << "a minute of waiting on the line; the sanitizers see the same queries in "
                    "the unit tests";
#endif
    const std::string day = Today();
    TempDir dir;
    Simulator logger(dir, {"--no-answer", "--quiet", "15"});
    const std::string system = SystemOn(logger, NumberOfThisYear(41));
    dir.Write("sys.bib", system);
    const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, In(dir));
    SKIP_IF_THE_DATE_TURNED(day);
    // Status 69 sets a silent logger apart from a line that fails, which ends a run with 74 in the
    // tests below.
    EXPECT_EQ(run.exit_code, 69) << run.err;
    EXPECT_EQ(LastWord(run.err), "the logger on " + logger.Link() +
                                     " did not answer six size queries; check its power, the "
                                     "cable and the baud rate (9600 in sys.bib)");
    EXPECT_TRUE(dir.Exists("sys.html"));
    // The page holds the Danish letter as the single Latin-1 byte E6, unlike the terminal output,
    // which is UTF-8.
    EXPECT_NE(dir.Read("sysrem.html").find("Ingen bem\xE6rkninger"), std::string::npos);
    // Nothing was fetched, so the number must not be used up: the next run takes the same one.
    EXPECT_EQ(dir.Read("sys.bib"), system);
    const ProcessResult heard = logger.Wait();
    // Six queries and no seventh. Without an answer the size is unknown, so the data is never
    // asked for either.
    EXPECT_NE(heard.err.find(" T 6 unanswered\n"), std::string::npos) << heard.err;
    EXPECT_EQ(heard.err.find(" T 7"), std::string::npos);
    EXPECT_EQ(heard.err.find(" P\n"), std::string::npos);
}

// One row of the table below: how the simulator is told to behave, and what both sides must show
// afterwards. The baud rate stands last with a default, so that a row can leave it out.
struct LineCase {
    const char* legend;
    std::vector<std::string> options;
    std::string transfer;
    size_t stored;    // bytes the transfer file keeps
    int exit_code;    // of pelerin
    int logger_exit;  // 0: "O" came
    bool filed;       // the system file moved on and the pages were written
    std::string baud = "9600";
};

// The first 256 bytes are the values 0 to 255 in order, so each value is sure to occur; the rest
// are pseudo-random. The seed is fixed and the standard lays down the output of mt19937, so the
// bytes are the same in every run. At 40000 bytes the transfer is over 32 KB and can be
// acknowledged.
std::string EveryByteValue() {
    std::mt19937 random(7);
    std::string bytes;
    for (int i = 0; i < 40000; ++i) {
        bytes += static_cast<char>(i < 256 ? i : static_cast<int>(random() % 256));
    }
    return bytes;
}

// Each row starts from number 041 of this year, so its bytes land in PakData.042 however the run
// ends.
TEST(NormalRun, TheLineMisbehavesAsTheRowsSay) {
    const std::string day = Today();
    const std::string transfer = GeneratedTransfer();
    // A run can succeed without an acknowledgement: 20000 bytes are under 32 KB, so they are filed
    // with status 0 while the logger, having seen no O, ends with 1. After the hang-up the 10000
    // bytes are kept but not filed, and the number stays, so the next run fetches under the same
    // number.
    const LineCase cases[] = {
        {"a short stream is filed but not acknowledged",
         {"--short", "20000", "--quiet", "12"},
         transfer,
         20000,
         0,
         1,
         true},
        {"a hang-up mid-stream keeps what came and ends the run as an error",
         {"--hang-up-at", "10000", "--baud", "115200"},
         transfer,
         10000,
         74,
         2,
         false},
        {"every byte value, NUL, XON and XOFF among them, arrives unchanged at 14400 baud",
         {},
         EveryByteValue(),
         40000,
         0,
         0,
         true,
         "14400"},
        {"the logger answers only the third T",
         {"--answer-on", "3"},
         transfer,
         transfer.size(),
         0,
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        dir.Write("transfer.bin", c.transfer);
        // The rows are const, so the options are copied before the transfer is added to them.
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--transfer", "transfer.bin"});
        Simulator logger(dir, options);
        const std::string system = SystemOn(logger, NumberOfThisYear(41), c.baud);
        dir.Write("sys.bib", system);

        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, In(dir));
        SKIP_IF_THE_DATE_TURNED(day);
        const ProcessResult heard = logger.Wait();
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_EQ(heard.exit_code, c.logger_exit) << heard.err;
        EXPECT_NE(heard.err.find(" line " + c.baud + " 8N1 raw\n"), std::string::npos);
        // For a row whose stored count is the full size, substr gives back the whole transfer; for
        // the others it cuts at the byte where the stream stopped.
        EXPECT_TRUE(dir.Read("data/pakdata/PakData.042") == c.transfer.substr(0, c.stored));
        EXPECT_EQ(dir.Exists("sys.html"), c.filed);
        // Two truths are compared: the system file must be unchanged exactly when the row was not
        // filed.
        EXPECT_EQ(dir.Read("sys.bib") == system, !c.filed);
        if (c.exit_code == 74) {
            EXPECT_EQ(Messages(run.err), "pelerin: Read error (Error: 5) \n  " + logger.Link() +
                                             ": Input/output error\n");
            EXPECT_EQ(LastWord(run.err),
                      "the line to the logger failed during the transfer: 10000 bytes are kept in "
                      "data/pakdata/PakData.042, nothing was acknowledged and the next run fetches "
                      "them again; check the cable and the logger");
        }
    }
}

// The data directory M/DATA<year>/ of a system whose last number is of `stored_year`.
TEST(NormalRun, TheFirstRunOfANewYearFilesDecemberUnderTheOldYearAndJanuaryUnderTheNew) {
    // The stored number 26045 belongs to 2026 while the faked clock says 2027, so the run has to
    // close the old year before it opens the new one. The lines carry no year, and the turn from
    // 31-12 to 01-01 decides which directory each goes to.
    TempDir dir;
    const std::string old_dir = "M/DATA2026/";
    const std::string new_dir = "M/DATA2027/";
    const std::vector<std::string> december = {"K01 0001 30-12 23:50 0000.1 ",
                                               "K01 0002 31-12 23:50 0000.2 "};
    dir.Write(old_dir + "K0126000.dat", CrLf(december));
    std::filesystem::create_directories(dir / (old_dir + "rawdata"));
    // Going by the lines expected below, +3/1/6 comes out as 0000.3: the value 3 with one decimal,
    // six characters wide.
    dir.Write("transfer.bin", encoder::EncodeScript("K01 0003 31-12 23:55 +3/1/6\n"
                                                    "K01 0004 01-01 00:05 +4/1/6\n"
                                                    "K01 0005 01-01 00:15 +5/1/6\n"));
    Simulator logger(dir, {"--transfer", "transfer.bin", "--quiet", "12"});
    dir.Write("sys.bib",
              SystemFile({old_dir, logger.Link() + ",9600", "", "", "26045", "", "K01"}));
    const ProcessResult run =
        RunProcess({PELERIN_BINARY, "sys"}, FakedIn(dir, "2027-01-01 00:20:00"));
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(logger.Wait().exit_code, 1) << "a transfer this small is not acknowledged";

    const Tree tree = ReadTree(dir.Path());
    // The old year's K0126000.dat is gone: its two lines, followed by the late December line, now
    // stand in K012612m.dat, and rawdata keeps a copy without the new line.
    EXPECT_EQ(tree.at(old_dir + "K012612m.dat"),
              CrLf({december[0], december[1], "K01 0003 31-12 23:55 0000.3 "}));
    EXPECT_EQ(tree.at(old_dir + "rawdata/K0126000.dat"), CrLf(december));
    EXPECT_EQ(tree.count(old_dir + "K0126000.dat"), 0u);
    EXPECT_EQ(tree.at(new_dir + "K0127000.dat"),
              CrLf({"K01 0004 01-01 00:05 0000.4 ", "K01 0005 01-01 00:15 0000.5 "}));
    EXPECT_TRUE(tree.count(new_dir + "rawdata/K0127001.dat"));
    EXPECT_TRUE(tree.count(new_dir + "pakdata/PakData.001"));
    // Numbering starts over with the year: 27001, not 26046, and the directory line follows.
    EXPECT_EQ(tree.at("sys.bib"),
              SystemFile({new_dir, logger.Link() + ",9600", "", "", "27001", "", "K01"}));
    EXPECT_NE(run.out.find(" Nyt bibliotek : " + new_dir + "rawdata/\n"), std::string::npos);
    EXPECT_EQ(run.out.find(" Nyt bibliotek : " + new_dir + "\n"), std::string::npos)
        << "the year directory itself is made by the year check, without a log line";
}

// The stored year lies ahead of the clock. Were this year 2026, the file would name M/DATA2027/
// and number 27 * 1000 + 45 = 27045, and the run must come back to M/DATA2026/ and 26001.
TEST(NormalRun, AStoredYearAfterTheClockMovesBackToThisYear) {
    const std::string day = Today();
    const int year = ThisYear();
    TempDir dir;
    Simulator logger(dir, {"--days", "0", "--quiet", "12"});
    dir.Write("sys.bib",
              SystemFile({"M/DATA" + std::to_string(year + 1) + "/", logger.Link() + ",9600", "",
                          "", std::to_string((year + 1) % 100 * 1000 + 45), "", "K01"}));
    const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, In(dir));
    SKIP_IF_THE_DATE_TURNED(day);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(dir.Exists("M/DATA" + std::to_string(year) + "/pakdata/PakData.001"));
    // The line ends on both sides pin the number as a whole line of its own.
    EXPECT_NE(dir.Read("sys.bib").find("\r\n" + std::to_string(year % 100) + "001\r\n"),
              std::string::npos);
}

// The two runs have a directory each, so the device is the only thing they share.
TEST(NormalRun, ASecondRunOnAHeldDeviceGetsBusy) {
    const std::string day = Today();
    TempDir first_dir;
    TempDir second_dir;
    Simulator logger(first_dir, {"--days", "0", "--quiet", "12", "--log", "sim.log"});
    const std::string system = SystemOn(logger, "01001");
    first_dir.Write("sys.bib", system);
    second_dir.Write("sys.bib", system);
    ChildProcess first({PELERIN_BINARY, "sys"}, In(first_dir));
    // Once the first query has reached the logger, the first run surely holds the device. A second
    // run started sooner might open it first.
    ASSERT_TRUE(WaitForEvent(first_dir, "sim.log", " T 1"));

    const ProcessResult second = RunProcess({PELERIN_BINARY, "sys"}, In(second_dir));
    SKIP_IF_THE_DATE_TURNED(day);
    EXPECT_EQ(second.exit_code, 74);
    EXPECT_EQ(Messages(second.err), "pelerin: Error accessing specified device (Error: 16) \n  " +
                                        logger.Link() + ": Device or resource busy\n");
    // A run that never got the device writes no pages, unlike one whose logger stayed silent.
    EXPECT_FALSE(second_dir.Exists("sys.html"));
    // The refused run must not have disturbed the one that holds the line.
    EXPECT_EQ(first.Wait().exit_code, 0);
}

TEST(NormalRun, AnInterruptOrATermDuringTheSizeQueryActsAsExitAndTheRunStillLeavesItsPages) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        TempDir dir;
        Simulator logger(dir, {"--no-answer", "--quiet", "120", "--log", "sim.log"});
        const std::string system = SystemOn(logger, "01001");
        dir.Write("sys.bib", system);
        // A ChildProcess runs alongside the test and can be signalled; RunProcess would return
        // only after the end.
        ChildProcess run({PELERIN_BINARY, "sys"}, In(dir));
        // The signal has to arrive while the program is asking for the size, so the test waits
        // until the simulator has logged the first query.
        ASSERT_TRUE(WaitForEvent(dir, "sim.log", " T 1"));
        run.Signal(signal);
        const ProcessResult result = run.Wait();
        // By the shell's convention 130 is 128 + 2, for SIGINT, and SIGTERM would give 143. The
        // program ends with 130 for both, as both take the same way out.
        EXPECT_EQ(result.exit_code, 130);
        EXPECT_EQ(LastWord(result.err),
                  "stopped on request before anything was acknowledged; the logger keeps its "
                  "data for the next run");
        // Both pages are written, with nothing to report, and the stored number stays as it was.
        EXPECT_EQ(dir.Read("sys.html"), ReportPage("sys", {}));
        EXPECT_EQ(dir.Read("sysrem.html"), RemarksPage("sys", {}));
        EXPECT_EQ(dir.Read("sys.bib"), system);
        EXPECT_FALSE(dir.Exists("data/pakdata/PakData.002"));
    }
}

}  // namespace
}  // namespace pelerin
