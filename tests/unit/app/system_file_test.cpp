/*
 * Drives the start of a run from its system file up to the opened port and checks every trace it
 * leaves: exit status, messages, log, pages, directories and line signals. Each case writes a
 * sys.bib through RunFixture, calls Start and then FormCreate, which returns when the run is over.
 * The fixture's clock stands at 09:30 on 14 March 2006 and moves only as the test doubles move it,
 * so times and pauses can be compared exactly.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "run_fixture.h"
#include "text/Cp1252.h"

namespace pelerin {
namespace {

const char kInputErrorCaption[] = "System mangler eller findes mere end 1 .bib fil";

struct BadInputCase {
    const char* legend;
    std::vector<std::string> lines;  // empty: no system file at all
    size_t log_lines;                // the line naming the system, then new directories
    std::string message;             // caption ": " text, or the error
    bool pages;                      // a stopped run still writes its pages
    ExitStatus status;
};

TEST(ReadSystemFile, BadInputGetsItsMessageItsStatusAndExactlyItsFiles) {
    // The table needs the data path before any fixture exists, so the directory lives outside the
    // fixtures and is shared by all rows.
    const TempDir scratch;
    const std::string data = scratch / "data/";
    const BadInputCase cases[] = {
        {"no system file",
         {},
         0,
         std::string(kInputErrorCaption) + ": Fejl i input",
         true,
         ExitStatus::kBadSystemFile},
        {"five lines",
         {data, "ttyS0,9600", "", "", "06123"},
         1,
         std::string(kInputErrorCaption) + ": Fejl i input",
         true,
         ExitStatus::kBadSystemFile},
        {"internet line",
         {data, "192.168.1.20/4001,9600", "", "", "06123", "", "K01"},
         1,
         ": Programmet er KUN sat op til at hente data via internettet",
         true,
         ExitStatus::kBadSystemFile},
        {"line 5 not a number",
         {data, "ttyS0,9600", "", "", "06x23", "", "K01"},
         1,
         "pelerin: '06x23' is not a valid integer value",
         false,
         ExitStatus::kBadSystemFile},
        {"baud rate not a number",
         {data, "ttyS0,96OO", "", "", "06123", "", "K01"},
         4,
         "pelerin: '96OO' is not a valid integer value",
         false,
         ExitStatus::kBadSystemFile},
        {"no comma: the whole line is the baud rate",
         {data, "COM2", "", "", "06123", "", "K01"},
         4,
         "pelerin: 'COM2' is not a valid integer value",
         false,
         ExitStatus::kBadSystemFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        RunFixture run;
        // With no lines, the name points to a system file that was never written.
        const std::string name = c.lines.empty() ? run.dir / "sys" : run.WriteSystemFile(c.lines);
        TPelerin& pelerin = run.Start({name});
        pelerin.FormCreate();

        EXPECT_EQ(pelerin.ExitCode(), static_cast<int>(c.status));
        EXPECT_EQ(run.front.log.size(), c.log_lines);
        ASSERT_EQ(run.front.messages.size(), 1u);
        // The internet message has an empty caption, so its expected text begins with the joining
        // ": ".
        EXPECT_EQ(run.front.messages[0].caption + ": " + run.front.messages[0].text, c.message);
        // A number that is not one is shown with the line it came from.
        if (c.status == ExitStatus::kBadSystemFile && !c.pages) {
            ASSERT_EQ(run.front.contexts.size(), 1u);
            EXPECT_EQ(run.front.contexts[0].rfind(run.dir / "sys.bib, line ", 0), 0u);
        }
        EXPECT_EQ(run.dir.Exists("sys.html"), c.pages);
        EXPECT_EQ(run.dir.Exists("sysrem.html"), c.pages);
        EXPECT_EQ(run.port.opens, 0);
        EXPECT_TRUE(run.front.terminating);
        // More than one log line means that directories were made, so the log and the disk must
        // agree.
        EXPECT_EQ(std::filesystem::exists(data), c.log_lines > 1);
        // The next row uses the same path. If the directory stayed, that row would log no new one
        // and its count would be too low.
        std::filesystem::remove_all(data);
    }
}

TEST(ReadSystemFile, APortThatCannotBeOpenedEndsTheRunWithTheDeviceError) {
    RunFixture run;
    // Set before Start, so the port's first open fails with it.
    run.port.open_error = ECommError("Error accessing specified device", 2);
    TPelerin& pelerin = run.Start(
        {run.WriteSystemFile({run.dir / "d/", "ttyNONE,9600", "", "", "06123", "", "K01"})});
    pelerin.FormCreate();
    EXPECT_EQ(pelerin.ExitCode(), static_cast<int>(ExitStatus::kIoError));
    ASSERT_EQ(run.front.messages.size(), 1u);
    EXPECT_EQ(run.front.messages[0].text, "Error accessing specified device (Error: 2) ");
    EXPECT_FALSE(run.dir.Exists("sys.html"));
    EXPECT_FALSE(run.dir.Exists("sysrem.html"));
}

TEST(ReadSystemFile, NormalStartNumbersMakesDirectoriesOpensThePortAndPulsesTheLines) {
    RunFixture run;
    const std::string data = run.dir / "DATA2006/";
    TPelerin& pelerin = run.Start(
        {run.WriteSystemFile({data, "ttyUSB0,19200", "x", "y", "06123", "z", "K01", "K02"})});
    pelerin.FormCreate();

    EXPECT_EQ(pelerin.ExitCode(), 0);
    // A normal run works under the number after the one in the file: 06123 becomes 06124.
    EXPECT_EQ(pelerin.DataNumber, "06124");
    EXPECT_EQ(pelerin.Filing.DataDir, data);
    EXPECT_FALSE(pelerin.DiscoverStations);
    EXPECT_FALSE(pelerin.OverwriteWarning);
    EXPECT_EQ(run.port.opened_with.device_name, "ttyUSB0");
    EXPECT_EQ(run.port.opened_with.baud_rate, 19200);
    EXPECT_EQ(run.port.opened_with.data_bits, 8);
    EXPECT_EQ(run.port.opened_with.parity, Parity::None);
    EXPECT_EQ(run.port.opened_with.stop_bits, StopBits::One);
    // DTR for a second, then RTS and a second more; the size query follows a second later.
    ASSERT_GE(run.port.events.size(), 4u);
    // Each event starts with the clock's milliseconds. Only the first four are compared, and the
    // size check above must come first, since begin() + 4 is undefined on a shorter list.
    EXPECT_EQ(
        std::vector<std::string>(run.port.events.begin(), run.port.events.begin() + 4),
        (std::vector<std::string>{"1000 DTR on", "2000 DTR off", "2000 RTS on", "4000 write T"}));
    EXPECT_TRUE(run.dir.Exists("DATA2006/pakdata"));
    EXPECT_TRUE(run.dir.Exists("DATA2006/rawdata"));
    ASSERT_GE(run.front.log.size(), 4u);
    // The data directory is logged before the two inside it, as a parent has to be made first. The
    // date and time are the fixture clock's.
    EXPECT_EQ(std::vector<std::string>(run.front.log.begin(), run.front.log.begin() + 4),
              (std::vector<std::string>{
                  "14-03-2006 :  " + run.dir / "sys",
                  "09:30:00 Nyt bibliotek : " + data,
                  "09:30:00 Nyt bibliotek : " + data + "pakdata/",
                  "09:30:00 Nyt bibliotek : " + data + "rawdata/",
              }));
    EXPECT_TRUE(run.front.messages.empty());
    EXPECT_TRUE(run.dir.Exists("sys.html"));
}

struct ModeCase {
    const char* legend;
    std::vector<std::string> extra_arguments;
    std::string line7;  // "" for a six-line file
    bool process_only;
    bool discover;
};

TEST(ReadSystemFile, SecondArgumentAndLineSevenChooseTheMode) {
    const ModeCase cases[] = {
        {"P alone selects process-only", {"P"}, "*", true, true},
        {"small p is normal mode", {"p"}, "*", false, true},
        {"P as one of three arguments is normal mode", {"P", "x"}, "K01", false, false},
        {"blank before the star is a station", {}, " *", false, false},
        {"six lines: no stations, no star", {}, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        RunFixture run;
        std::vector<std::string> lines = {run.dir / "d/", "ttyS0,9600", "", "", "06123", ""};
        // An empty line7 adds nothing, which gives a file of six lines and not one with a blank
        // seventh.
        if (!c.line7.empty()) {
            lines.push_back(c.line7);
        }
        std::vector<std::string> arguments = {run.WriteSystemFile(lines)};
        if (c.process_only) {
            // A process-only run fetches nothing and needs its transfer on disk; number 06123
            // reads PakData.123. An empty file is enough for exit status 0.
            run.dir.Write("d/pakdata/PakData.123", "");
        }
        arguments.insert(arguments.end(), c.extra_arguments.begin(), c.extra_arguments.end());
        TPelerin& pelerin = run.Start(arguments);
        pelerin.FormCreate();

        EXPECT_EQ(pelerin.ExitCode(), 0);
        EXPECT_EQ(pelerin.ProcessOnly, c.process_only);
        EXPECT_EQ(pelerin.DiscoverStations, c.discover);
        EXPECT_EQ(run.port.opens, c.process_only ? 0 : 1);
        // Process-only works on the transfer already fetched and keeps its number, while a normal
        // run moves on by one.
        EXPECT_EQ(pelerin.DataNumber, c.process_only ? "06123" : "06124");
        if (c.process_only) {
            // The year is the first two digits of 06123. No year changes here, so old and new year
            // are equal and the previous data directory is the current one.
            EXPECT_EQ(pelerin.Filing.OldYear, 6);
            EXPECT_EQ(pelerin.Filing.NewYear, 6);
            EXPECT_EQ(pelerin.Filing.PrevDataDir, pelerin.Filing.DataDir);
            EXPECT_FALSE(run.dir.Exists("d/rawdata")) << "process-only mode makes no directory";
        }
    }
}

TEST(ReadSystemFile, ExitDuringThePulseStopsTheRunButTheLinesStillPulse) {
    RunFixture run;
    // The tenth pump falls while the lines are still being pulsed, before anything is asked of the
    // logger.
    run.front.on_pump = [&](long pump) {
        if (pump == 10) {
            run.front.PressExit();
        }
    };
    TPelerin& pelerin = run.Start(
        {run.WriteSystemFile({run.dir / "d/", "ttyS0,9600", "", "", "06123", "", "K01"})});
    pelerin.FormCreate();
    EXPECT_TRUE(pelerin.StopRequested);
    EXPECT_EQ(pelerin.ExitCode(), static_cast<int>(ExitStatus::kStopped));
    // Both one-second pauses, for DTR and for RTS, run to their end. The further second before the
    // size query is not waited, because the stop is seen first.
    EXPECT_EQ(run.clock.WaitedMs(), 2000u) << "EXIT does not shorten a pause";
    EXPECT_TRUE(run.dir.Exists("sys.html"));
    // The page is written in Windows-1252, where \xE6 is the letter æ.
    EXPECT_EQ(
        run.dir.Read("sysrem.html").find("Ingen bem\xE6rkninger <BR><BR>\r\n") != std::string::npos,
        true);
}

TEST(ReadSystemFile, ADataDirectoryWithoutItsClosingSeparatorGetsOne) {
    RunFixture run;
    TPelerin& pelerin =
        run.Start({run.WriteSystemFile({run.dir / "d", "ttyS0,9600", "", "", "06123", "", "K01"})});
    pelerin.FormCreate();
    // Names are joined straight onto this path: without the separator, "d" and "pakdata" would
    // give "dpakdata".
    EXPECT_EQ(pelerin.Filing.DataDir, run.dir / "d/");
    EXPECT_TRUE(run.dir.Exists("d/pakdata"));
}

}  // namespace
}  // namespace pelerin
