// Process-only runs of the program over transfer files built with the record encoder: every
// file the run leaves is compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "e2e_support.h"
#include "support/Tree.h"
#include "tools/encoder/RecordScript.h"

namespace pelerin {
namespace {

// The tree with the run time of its pages masked.
Tree MaskRunTimes(Tree tree) {
    // The tree arrives by value, so the loop rewrites this function's own copy through the
    // reference and the caller's tree stays as it was. MaskRunTime goes over each file, archives
    // included, since the paths are not looked at.
    for (auto& [name, bytes] : tree) {
        bytes = MaskRunTime(bytes);
    }
    return tree;
}

// Bytes above ASCII are written as single-byte Latin-1 escapes, \xE6 for æ, because pages are
// compared byte for byte. The <now> stands where the run time was, so this text matches a tree
// only after MaskRunTimes.
const char kLastDataSet[] = "Sidste datas\xE6t fra : sys <now><BR>";
// The station's name goes between this text and kNoDataTail. At least one operand must be a
// std::string, as two character arrays cannot be added.
const char kNoDataFrom[] = "<FONT COLOR=\"red\">";
const char kNoDataTail[] = "         Ingen data fra denne m\xE5lestation </FONT><BR>";

// Keeps the order and any repeats of the records, so the order of the list given is the order of
// lines expected in a file. The line ends are left to CrLf.
std::vector<std::string> Lines(const std::vector<Rec>& records) {
    std::vector<std::string> lines;
    for (const auto& record : records) {
        lines.push_back(record.line);
    }
    return lines;
}

// Adds the tag to a copy of the lines. A line without text becomes a bare <BR>, which is how the
// remarks pages below get the blank line before and after their remarks.
std::vector<std::string> Br(std::vector<std::string> lines) {
    for (auto& line : lines) {
        line += "<BR>";
    }
    return lines;
}

// One row of the golden table: Prepare writes the first parts into a directory, and the test
// compares what the run left with `after`. The lock file is not listed in `after` either; the test
// checks it and takes it out first.
struct Golden {
    const char* legend;
    std::vector<std::string> system;  // lines of sys.bib, written with LF only
    // Text, not bytes: EncodeScript turns it into the transfer. Besides records it may hold lines
    // such as "bytes 00 FF", which put raw bytes between them.
    std::string transfer;             // record script of data/pakdata/PakData.123
    Tree before;                      // more files, by path
    Tree after;                       // every file afterwards but sys.bib and the transfer
    // The run log after "Check af data": the stations silent on the machine's clock, which is
    // years past the transfers' lines.
    std::string silent_log = "";
};

// The whole tree after a process-only run in `dir`, its run time masked.
Tree RunProcessOnly(const TempDir& dir, ProcessResult& result, bool as_nobody = false) {
    // The outcome goes out through `result` and the tree is read whatever the exit code was, so a
    // caller has to check `result` before it trusts the tree.
    result = RunPelerin(dir, {"sys", "P"}, as_nobody);
    return MaskRunTimes(ReadTree(dir.Path()));
}

void Prepare(const TempDir& dir, const Golden& golden) {
    std::string system;
    for (const auto& line : golden.system) {
        // Written with LF so that the comparison with CrLf(golden.system) after the run shows that
        // the run wrote the file anew.
        system += line + "\n";
    }
    dir.Write("sys.bib", system);
    dir.Write("data/pakdata/PakData.123", encoder::EncodeScript(golden.transfer));
    // Process-only mode makes no directory itself, so the folder for the raw files has to be there
    // before the run.
    std::filesystem::create_directories(dir / "data/rawdata");
    for (const auto& [name, bytes] : golden.before) {
        dir.Write(name, bytes);
    }
}

TEST(ProcessPass, FilesATransferAsTheGoldenRowsSay) {
    // Taken before the runs, so that a run across midnight is noticed and skipped instead of
    // failing on the date in its output.
    const std::string day = Today();
    // The records carry day and month but no year. The remarks pages are expected with the
    // machine's year, while file names and the log of silent stations take theirs from the
    // transfer number: 07123 gives 07 and 2007.
    const std::string y = std::to_string(ThisYear());
    const Rec a1 = R("K01", "0001", "14-03", "10:00", 101);
    const Rec a2 = R("K01", "0002", "14-03", "10:10", 102);
    // Numbers 0003 and 0004 are not filed between a2 and this record, so the remarks page reports
    // a gap from 0002 at 10:10 to 0005 at 10:40.
    const Rec a5 = R("K01", "0005", "14-03", "10:40", 105);
    const Rec a6 = R("K01", "0006", "14-03", "10:50", 106);
    // Number 0000 marks an RSSI record. Its line is expected in RSSI.DAT and in neither the raw
    // file nor the archive, and it opens no gap in the numbering.
    const Rec rssi = R("K01", "0000", "14-03", "10:15", 55);
    // K03 is not among the stations K01 and K02 of the first row, so its line ends up in the ERR
    // file. A row with "*" takes its stations from the data instead.
    const Rec stranger = R("K03", "0001", "14-03", "10:20", 1);
    // No calendar has a 31 February. The line goes to the ERR file with "<" in front, and since it
    // is refused, its number 0003 does not fill the gap after a2.
    const Rec bad_date = R("K01", "0003", "31-02", "10:20", 103);

    // K01 has March in its archive and runs into April; K02 comes first and spans three months.
    const Rec m1 = R("K01", "0001", "31-03", "23:30", 1);
    // m1 and m2 lie in the archive before the run and m3 comes with the transfer, so the March
    // file must join old and new lines in order.
    const Rec m2 = R("K01", "0002", "31-03", "23:40", 2);
    const Rec m3 = R("K01", "0003", "31-03", "23:50", 3);
    const Rec m4 = R("K01", "0004", "01-04", "00:00", 4);
    const Rec m5 = R("K01", "0005", "01-04", "00:10", 5);
    // Number 0006 is left out on purpose: the remarks page must name the gap from 0005 at 00:10 to
    // 0007 at 00:30.
    const Rec m7 = R("K01", "0007", "01-04", "00:30", 7);
    const Rec m8 = R("K01", "0008", "01-04", "00:40", 8);
    // February and March each get a month file of their own, K020702m.dat and K020703m.dat, and
    // the April lines stay in K0207000.dat.
    const Rec k1 = R("K02", "0001", "28-02", "12:00", 11);
    const Rec k2 = R("K02", "0002", "31-03", "12:00", 12);
    const Rec k3 = R("K02", "0003", "01-04", "12:00", 13);
    const Rec k4 = R("K02", "0004", "02-04", "12:00", 14);

    // File names are built from station, year and a last part. For K01 and number 07123 the raw
    // file is K0107123.dat, the running archive K0107000.dat and the finished March K010703m.dat.
    // The ERR file of the first row keeps the order of arrival: the second a2, the stranger, the
    // bad date.
    const Golden goldens[] = {
        {"station list: data for one of two, a repeat, an RSSI record, a stranger, a bad date",
         {"data/", "ttyS0,9600", "line 3", "line 4", "07123", "line 6", "K01", "K02"},
         Script({a1, a2, a2, rssi, stranger, bad_date}) + "bytes 00 FF\n" + Script({a5, a6}),
         {},
         {{"data/rawdata/K0107123.dat", CrLf(Lines({a1, a2, a5, a6}))},
          {"data/rawdata/ERR07123.DAT", CrLf({a2.line, stranger.line, "<" + bad_date.line})},
          {"data/RSSI.DAT", CrLf({rssi.line})},
          {"data/K0107000.dat", CrLf(Lines({a1, a2, a5, a6}))},
          {"sys.html", ReportPage("sys", {kLastDataSet, " <BR>", a6.line + "<BR>",
                                          kNoDataFrom + std::string("K02") + kNoDataTail})},
          {"sysrem.html", RemarksPage("sys", Br({"", "Bem\xE6rkninger til data fra : K01",
                                                 "Hul i data     : 0002  14-03-" + y +
                                                     " 10:10:00 - 0005  14-03-" + y + " 10:40:00",
                                                 ""}))}},
         "Tavs målestation K01 : ingen data siden 14-03-2007 10:50:00\n"},
        {"stations from the data: a month moves out, three months at once, RSSI replaced",
         {"data/", "ttyS0,9600", "", "", "07123", "", "*"},
         Script({k1, m3, k2, m4, k3, m5, k4, m7, R("K01", "0000", "01-04", "00:35", 9), m8}),
         {{"data/K0107000.dat", CrLf(Lines({m1, m2}))}, {"data/RSSI.DAT", "older RSSI\r\n"}},
         {{"data/rawdata/K0207123.dat", CrLf(Lines({k1, k2, k3, k4}))},
          {"data/rawdata/K0107123.dat", CrLf(Lines({m3, m4, m5, m7, m8}))},
          {"data/RSSI.DAT", CrLf({R("K01", "0000", "01-04", "00:35", 9).line})},
          {"data/K020702m.dat", CrLf({k1.line})},
          {"data/K020703m.dat", CrLf({k2.line})},
          {"data/K0207000.dat", CrLf(Lines({k3, k4}))},
          {"data/K010703m.dat", CrLf(Lines({m1, m2, m3}))},
          {"data/K0107000.dat", CrLf(Lines({m4, m5, m7, m8}))},
          {"sys.html",
           ReportPage("sys", {kLastDataSet, " <BR>", k4.line + "<BR>", m8.line + "<BR>"})},
          {"sysrem.html", RemarksPage("sys", Br({"", "Bem\xE6rkninger til data fra : K01",
                                                 "Hul i data     : 0005  01-04-" + y +
                                                     " 00:10:00 - 0007  01-04-" + y + " 00:30:00",
                                                 ""}))}},
         "Tavs målestation K01 : ingen data siden 01-04-2007 00:40:00\n"
         "Tavs målestation K02 : ingen data siden 02-04-2007 12:00:00\n"},
        {"no acceptable record: nothing filed, a red line per station, RSSI left alone",
         {"data/", "ttyS0,9600", "", "", "07123", "", "K01", "K02"},
         "bytes 00 11 22 FC 05 FE\n",
         {{"data/RSSI.DAT", "older RSSI\r\n"}},
         {{"data/RSSI.DAT", "older RSSI\r\n"},
          {"sys.html",
           ReportPage("sys", {kLastDataSet, " <BR>", kNoDataFrom + std::string("K01") + kNoDataTail,
                              kNoDataFrom + std::string("K02") + kNoDataTail})},
          {"sysrem.html", RemarksPage("sys", {})}}},
    };
    for (const auto& golden : goldens) {
        SCOPED_TRACE(golden.legend);
        TempDir dir;
        Prepare(dir, golden);
        // Run as an operator, to whom a read-only file is one.
        const bool read_only_rssi = golden.before.count("data/RSSI.DAT") != 0;
        // The rows that start with an RSSI.DAT make it read-only. The second row expects it
        // replaced all the same, the third expects it untouched. Root would pass over the mode,
        // hence the run as nobody, who needs the directory opened first.
        if (read_only_rssi) {
            OpenToEveryone(dir.Path());
            ASSERT_EQ(::chmod((dir / "data/RSSI.DAT").c_str(), 0444), 0);
        }
        // Read back before the run, so that the check below compares the transfer with its own
        // bytes: processing must not change it.
        const std::string transfer = dir.Read("data/pakdata/PakData.123");
        ProcessResult result;
        Tree after = RunProcessOnly(dir, result, read_only_rssi);
        // Stands before the first check, because the expected output calls Today() again and would
        // differ from the run's if the day had changed in between.
        SKIP_IF_THE_DATE_TURNED(day);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, Today() + " :  sys\nCheck af data\n" + golden.silent_log);
        // Messages leaves out the closing line that a good run also writes to the standard error,
        // so nothing may remain here.
        EXPECT_EQ(Messages(result.err), "");

        // The system file comes back with CR LF and its line 1 and 5 as the run filed.
        EXPECT_EQ(after["sys.bib"], CrLf(golden.system));
        EXPECT_EQ(after["data/pakdata/PakData.123"], transfer);
        // The lock that keeps a second run out, empty.
        EXPECT_EQ(after["sys.bib.lock"], "");
        // With the files checked above taken out, the comparison of whole maps also fails on a
        // file the run should not have left, not just on wrong bytes.
        after.erase("sys.bib");
        after.erase("sys.bib.lock");
        after.erase("data/pakdata/PakData.123");
        EXPECT_EQ(after, golden.after);
    }
}

TEST(ProcessPass, ARerunOfTheSameNumberLeavesTheArchivesAsTheyWere) {
    const Rec a1 = R("K01", "0001", "14-03", "10:00", 101);
    const Rec a2 = R("K01", "0002", "14-03", "10:10", 102);
    const Rec a3 = R("K01", "0003", "14-03", "10:20", 103);
    // The expected tree stays unset, because the second run is compared with what the first one
    // left and not with golden rows.
    const Golden golden{"rerun",
                        {"data/", "ttyS0,9600", "", "", "07123", "", "K01"},
                        Script({a1, a2, a3}) + "bytes 00\n",
                        {},
                        {}};
    TempDir dir;
    Prepare(dir, golden);
    ProcessResult first;
    const Tree once = RunProcessOnly(dir, first);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ProcessResult second;
    // The same directory and number again, without a new Prepare, so the second run meets the
    // archive, raw file and pages of the first.
    Tree twice = RunProcessOnly(dir, second);
    ASSERT_EQ(second.exit_code, 0) << second.err;

    EXPECT_EQ(once.at("data/K0107000.dat"), CrLf(Lines({a1, a2, a3})));
    // Every line comes again and is earlier than the last one filed: the archive keeps its
    // lines once, and the remarks page says what happened.
    EXPECT_EQ(twice["sysrem.html"], RemarksPage("sys", Br({"", "Bem\xE6rkninger til data fra : K01",
                                                           "Koks i data : " + a1.line, ""})));
    // The remarks page is the one file allowed to differ. Putting the first run's page in its
    // place lets a single comparison cover the rest, and it would also show an ERR file made by
    // the second run.
    twice["sysrem.html"] = once.at("sysrem.html");
    EXPECT_EQ(twice, once);
}

// A transfer fetched again brings lines filed before, in the archive or in a month file
// they moved on to: the last line counts them apart from the new ones.
TEST(ProcessPass, TheLastLineCountsLinesFiledBeforeApartFromNewOnes) {
    // The March lines of the first transfer push this one out of the archive into K010702m.dat.
    // The second run can therefore count it as filed before only by looking into the month file.
    const Rec feb = R("K01", "0001", "28-02", "23:50", 101);
    const Rec mar1 = R("K01", "0002", "01-03", "00:00", 102);
    const Rec mar2 = R("K01", "0003", "01-03", "00:10", 103);
    const Rec mar3 = R("K01", "0004", "01-03", "00:20", 104);
    // The order of the runs matters, as each builds on the files of the one before. The last
    // brings four lines of which three are known, giving 1 new and 3 filed before.
    const struct {
        const char* legend;
        std::vector<Rec> transfer;
        const char* counts;
    } runs[] = {
        {"all new", {feb, mar1, mar2}, ", 3 lines filed, 0 refused"},
        {"the same again, February from its month file",
         {feb, mar1, mar2},
         ", 3 lines filed (0 new, 3 filed before), 0 refused"},
        {"one more line", {feb, mar1, mar2, mar3}, ", 4 lines filed (1 new, 3 filed before), "},
    };
    // Made once, outside the loop, so that the archives carry over from run to run; only the
    // transfer is written again.
    TempDir dir;
    dir.Write("sys.bib", SystemFile({"data/", "ttyS0,9600", "", "", "07123", "", "K01"}));
    std::filesystem::create_directories(dir / "data/rawdata");
    for (const auto& run : runs) {
        SCOPED_TRACE(run.legend);
        dir.Write("data/pakdata/PakData.123", encoder::EncodeScript(Script(run.transfer)));
        const ProcessResult result = RunPelerin(dir, {"sys", "P"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_NE(LastWord(result.err).find(run.counts), std::string::npos) << result.err;
    }
    // Shows that February really had moved out, without which the counts above would say nothing
    // about month files.
    EXPECT_TRUE(dir.Exists("data/K010702m.dat"));
}

// A line may lie three hours after the run before its logger's clock counts as running ahead,
// or as many hours as --clock-margin gives.
TEST(ProcessPass, ALineAheadOfTheRunBeyondTheClockMarginNamesTheLoggersClock) {
    // The clock is set to 10:00 and the last line is from 12:00, two hours ahead. That is within a
    // margin of three hours and beyond a margin of one.
    const struct {
        const char* legend;
        std::vector<std::string> options;
        bool ahead;
    } cases[] = {
        {"two hours ahead, within the three of the default", {}, false},
        {"beyond a margin of one hour", {"--clock-margin", "1"}, true},
        {"within a margin of three hours given", {"--clock-margin", "3"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        // Number 27123 gives the lines the year 2027, the same as the clock set for the run;
        // another year would put them far from it.
        dir.Write("sys.bib", SystemFile({"data/", "ttyS0,9600", "", "", "27123", "", "K01"}));
        std::filesystem::create_directories(dir / "data/rawdata");
        dir.Write("data/pakdata/PakData.123",
                  encoder::EncodeScript(Script({R("K01", "0001", "01-03", "11:50", 101),
                                                R("K01", "0002", "01-03", "12:00", 102)})));
        // The command line is put together here because the program must start under a set clock.
        // The options of the case go before the system's name and the mode.
        std::vector<std::string> argv = {PELERIN_BINARY, "--database", "none"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {"sys", "P"});
        const ProcessResult run = RunProcess(argv, FakedIn(dir, "2027-03-01 10:00:00"));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // Compared with the flag in both directions: the warning has to be there in the one case
        // and absent in the other two.
        EXPECT_EQ(LastWord(run.err).find("the logger's clock runs ahead") != std::string::npos,
                  c.ahead)
            << run.err;
    }
}

TEST(ProcessPass, AMissingTransferFileEndsTheRunAndWritesNothing) {
    TempDir dir;
    const std::string system = SystemFile({"data/", "ttyS0,9600", "", "", "07123", "", "K01"});
    dir.Write("sys.bib", system);
    // The folder exists, so error 2 can only mean the transfer file itself.
    std::filesystem::create_directories(dir / "data/pakdata");
    const ProcessResult result = RunPelerin(dir, {"sys", "P"});
    EXPECT_EQ(result.exit_code, 74);
    EXPECT_EQ(Messages(result.err),
              "pelerin: I/O error 2: cannot open \"data/pakdata/PakData.123\": No "
              "such file or directory\n");
    // The lock is taken before the transfer is opened and stays behind. The system file is
    // unchanged and there are no pages, so nothing needs masking. The folder does not show, as the
    // tree holds files.
    EXPECT_EQ(ReadTree(dir.Path()), (Tree{{"sys.bib", system}, {"sys.bib.lock", ""}}));
}

}  // namespace
}  // namespace pelerin
