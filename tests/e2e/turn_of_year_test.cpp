// The real binary through a real turn of the year: its clock alone set to the last day of
// 2026 and the first of 2027, against the simulator, which sends December and January lines.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "support/Simulator.h"
#include "turn_of_year_support.h"

namespace pelerin {
namespace {

// A run's filing takes a few seconds after the line falls silent; this clock starts ten
// seconds before midnight, so midnight falls while the run is under way.
const char kNewYearsEve[] = "2026-12-31 23:59:50";
const char kNewYearsDay[] = "2027-01-01 06:00:00";

struct System {
    System() {
        std::filesystem::create_directories(dir / "DATA2026/rawdata");
        dir.Write("december.bin", TransferOf(DecemberTransfer()));
        dir.Write("january.bin", TransferOf(FirstTransferOfTheYear()));
    }
    // The system file before the run: the last transfer of 2026 was 26349.
    void Prepare(const Simulator& logger) const {
        dir.Write("sys.bib",
                  SystemFile({"DATA2026/", logger.Link() + ",9600", "", "", "26349", "", "*"}));
    }
    // A run at `time` of the logger that sends `transfer`, large enough to be acknowledged.
    ProcessResult Run(const std::string& time, const std::string& transfer) const {
        Simulator logger(dir, {"--transfer", transfer, "--garbage", "33000", "--quiet", "30",
                               "--log", "logger.log"});
        if (!dir.Exists("sys.bib")) {
            Prepare(logger);
        }
        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, FakedIn(dir, time));
        logger.Wait();
        return run;
    }
    TempDir dir;
};

TEST(TurnOfTheYear, TheFirstRunOfTheYearFilesEveryKindOfStationAsDesigned) {
    const System system;
    const ProcessResult eve = system.Run(kNewYearsEve, "december.bin");
    ASSERT_EQ(eve.exit_code, 0) << eve.err;
    EXPECT_NE(system.dir.Read("sys.bib").find("\r\n26350\r\n"), std::string::npos)
        << "numbered on 31 December, though filed after midnight";
    const ProcessResult day = system.Run(kNewYearsDay, "january.bin");
    ASSERT_EQ(day.exit_code, 0) << day.err;
    EXPECT_NE(system.dir.Read("sys.bib").find("DATA2027/\r\n"), std::string::npos);
    EXPECT_EQ(ArchivesOf(ReadTree(system.dir.Path())), TurnOfTheYearArchives());
}

TEST(TurnOfTheYear, ATransferAcknowledgedOnNewYearsEveAndKilledIsFiledNextDayAsItWouldHaveBeen) {
    const System undisturbed;
    ASSERT_EQ(undisturbed.Run(kNewYearsEve, "december.bin").exit_code, 0);
    ASSERT_EQ(undisturbed.Run(kNewYearsDay, "january.bin").exit_code, 0);

    const System killed;
    {
        Simulator logger(killed.dir, {"--transfer", "december.bin", "--garbage", "33000", "--quiet",
                                      "30", "--log", "logger.log"});
        killed.Prepare(logger);
        ChildProcess run({PELERIN_BINARY, "sys"}, FakedIn(killed.dir, kNewYearsEve));
        ASSERT_TRUE(WaitForEvent(killed.dir, "logger.log", " O\n"));
        run.Signal(SIGKILL);
        run.Wait();
        logger.Wait();
    }
    ASSERT_TRUE(killed.dir.Exists("sys.bib.pending"));
    const ProcessResult day = killed.Run(kNewYearsDay, "january.bin");
    ASSERT_EQ(day.exit_code, 0) << day.err;
    EXPECT_NE(day.out.find("Afbrudt overf\xC3\xB8rsel 26350 arkiveres"), std::string::npos);

    Tree expected = ReadTree(undisturbed.dir.Path());
    Tree filed = ReadTree(killed.dir.Path());
    for (Tree* tree : {&expected, &filed}) {
        for (const char* page : {"sys.html", "sysrem.html", "sys.bib", "logger.log"}) {
            tree->erase(page);
        }
    }
    EXPECT_EQ(DifferingFiles(filed, expected), std::vector<std::string>{});
    EXPECT_EQ(ArchivesOf(filed), TurnOfTheYearArchives());
}

TEST(TurnOfTheYear, ALoggerClockThreeDaysAheadIsNamedAndItsLinesKeepTheirYear) {
    TempDir dir;
    std::filesystem::create_directories(dir / "DATA2026/rawdata");
    // The logger's clock is three days ahead of the machine's: on 29 December at noon it sends
    // lines up to noon of 1 January.
    std::vector<Rec> ahead = {R("K01", "0001", "31-12", "12:00", 1),
                              R("K01", "0002", "01-01", "00:00", 2),
                              R("K01", "0003", "01-01", "12:00", 3)};
    dir.Write("ahead.bin", TransferOf(ahead));
    Simulator logger(dir, {"--transfer", "ahead.bin", "--quiet", "30"});
    dir.Write("sys.bib",
              SystemFile({"DATA2026/", logger.Link() + ",9600", "", "", "26360", "", "K01"}));
    const ProcessResult run =
        RunProcess({PELERIN_BINARY, "sys"}, FakedIn(dir, "2026-12-29 12:00:00"));
    // A transfer this small is not acknowledged, so the logger would wait out its quiet time.
    logger.Stop();
    logger.Wait();
    EXPECT_EQ(run.exit_code, 0) << run.err;

    EXPECT_NE(
        run.out.find(" Uret g\xC3\xA5r foran ved K01 : 01-01-2027 12:00:00 - tjek loggerens ur\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(LastWord(run.err).find("; the logger's clock runs ahead: K01 sent lines up to "
                                     "01-01-2027 12:00:00 (3 days after the run); check the "
                                     "logger's clock"),
              std::string::npos)
        << run.err;
    EXPECT_NE(dir.Read("sysrem.html")
                  .find("Uret g\xE5r foran : 01-01-2027 12:00:00 er efter k\xF8rslen 29-12-2026 "
                        "12:00:00 - tjek loggerens ur<BR>"),
              std::string::npos);
    // The chart page marks the station and says why its age is negative.
    const std::string chart = dir.Read("sysgraf.html");
    EXPECT_NE(chart.find("<tr class=\"advarsel\"><td><a href=\"#station0\">K01</a></td>"),
              std::string::npos);
    const size_t row = chart.find("#station0\">K01</a></td>");
    // Three days ahead of the run's start, less the seconds the transfer took.
    EXPECT_NE(chart.find("<td>-2 døgn 23 t</td>", row), std::string::npos)
        << chart.substr(row == std::string::npos ? 0 : row, 200);
    EXPECT_NE(chart.find("Negativ alder : data dateret efter kørslen"), std::string::npos);
    // Nothing is dropped or moved for it: the lines are filed as the rules say, those of
    // January noted as 2027's, and all of them as filed under a fault of the clock.
    EXPECT_EQ(dir.Read("DATA2026/K012612m.dat"), CrLf({ahead[0].line}));
    EXPECT_EQ(dir.Read("DATA2026/K0126000.dat"), CrLf({ahead[1].line, ahead[2].line}));
    EXPECT_EQ(dir.Read("DATA2026/YEARS.DAT"),
              CrLf({"[K0126000.dat]", "2027 1-2 urfejl", "[K012612m.dat]", "2026 1-1 urfejl"}));
}

// December lines of a station without an archive, its January lines, and a station of
// January alone.
const std::vector<Rec>& IntoTheNewYear() {
    static const std::vector<Rec> lines = {R("B01", "0001", "31-12", "23:50", 1),
                                           R("B01", "0002", "01-01", "00:10", 2),
                                           R("C01", "0001", "01-01", "01:00", 1)};
    return lines;
}

void ExpectFiledIntoBothYears(const TempDir& dir, const ProcessResult& run) {
    const std::vector<Rec>& lines = IntoTheNewYear();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(" Nyt bibliotek : DATA2026/\n"), std::string::npos) << run.out;
    EXPECT_EQ(dir.Read("DATA2026/B012612m.dat"), CrLf({lines[0].line}));
    EXPECT_EQ(dir.Read("DATA2027/B0127000.dat"), CrLf({lines[1].line}));
    EXPECT_EQ(dir.Read("DATA2026/C0126000.dat"), CrLf({lines[2].line}));
    EXPECT_NE(dir.Read("sys.bib").find("DATA2027/\r\n"), std::string::npos);
}

// A system file written by hand late in December, with last year's number, and no run before
// the first of the new year: the old year's directory, where the December lines go, is made
// as the new one is.
TEST(TurnOfTheYear, TheFirstRunOfAYearMakesTheOldYearsDirectoryWhenNoRunHadMadeIt) {
    TempDir dir;
    dir.Write("first.bin", TransferOf(IntoTheNewYear()));
    Simulator logger(dir, {"--transfer", "first.bin", "--quiet", "30"});
    dir.Write("sys.bib",
              SystemFile({"DATA2026/", logger.Link() + ",9600", "", "", "26349", "", "*"}));
    const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, FakedIn(dir, kNewYearsDay));
    // A transfer this small is not acknowledged, so the logger would wait out its quiet time.
    logger.Stop();
    logger.Wait();
    ExpectFiledIntoBothYears(dir, run);
}

// The same transfer acknowledged and recorded by a run that ended at the missing directory: a
// process-only run files it.
TEST(TurnOfTheYear, ARecordedFirstTransferOfAYearMakesTheOldYearsDirectoryToo) {
    TempDir dir;
    dir.Write("DATA2027/pakdata/PakData.001", TransferOf(IntoTheNewYear()));
    std::filesystem::create_directories(dir / "DATA2027/rawdata");
    dir.Write("sys.bib", SystemFile({"DATA2026/", "ttyS0,9600", "", "", "26349", "", "*"}));
    dir.Write("sys.bib.pending", PendingRecord("27001", "DATA2027/", "DATA2026/", 27, 26, true,
                                               "01-01-2027 06:00:00"));
    ExpectFiledIntoBothYears(dir, RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir)));
}

}  // namespace
}  // namespace pelerin
