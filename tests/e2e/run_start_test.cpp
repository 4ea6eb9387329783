// The program started as an operator or a scheduler starts it, without a logger attached.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>

#include "e2e_support.h"

namespace pelerin {
namespace {

// The report of a run that found no system to name: abc takes the name's place in title, heading,
// link and file name. It holds no run time, so the tests compare it without masking.
const char kAbcReport[] =
    "<HTML><HEAD>\r\n"
    "<TITLE> Rapport om abc</TITLE></HEAD><BODY>\r\n"
    "<H1 ALIGN=\"CENTER\"> Rapport om abc</H1>\r\n"
    "<BR><BR>\r\n"
    "<BR>\r\n"
    "<H4 ALIGN=\"CENTER\">\r\n"
    "<A HREF=\"abcrem.html\"> Yderligere bem\xE6rkninger </A></H4><BR>\r\n"
    "<HR>\r\n"
    "\r\n"
    "</BODY></HTML>\r\n";

// The companion page that the report links to, in its form without remarks. The æ is a single
// Latin-1 byte here too.
const char kAbcRemarks[] =
    "<HTML><HEAD>\r\n"
    "<TITLE> Bem\xE6rkninger til data fra abc</TITLE></HEAD><BODY>\r\n"
    "<H1 ALIGN=\"CENTER\"> Bem\xE6rkninger til data fra abc</H1>\r\n"
    "<BR><BR>\r\n"
    "Ingen bem\xE6rkninger <BR><BR>\r\n"
    "<BR><HR>\r\n"
    "\r\n"
    "</BODY></HTML>\r\n";

// Even a run that cannot start leaves both pages, so a reader of the report does not go on seeing
// an older one. The standard output stays blank, because the line with date and system is logged
// only once a system has been found.
TEST(RunStart, AnEmptyDirectoryGivesTheInputErrorAndTheTwoPagesOfAbc) {
    TempDir dir;
    const ProcessResult result = RunPelerin(dir, {});
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(Messages(result.err), kInputError);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(dir.Read("abc.html"), kAbcReport);
    EXPECT_EQ(dir.Read("abcrem.html"), kAbcRemarks);
}

TEST(RunStart, TwoSystemFilesAreAmbiguousAndThePagesTakeTheFirstName) {
    TempDir dir;
    // Written before a.bib, so that the expected name a must come from the order of the names and
    // not from the order in which the files were made.
    dir.Write("b.bib", SystemFile({"d/", "ttyS0,9600", "", "", "06123", "", "K01"}));
    dir.Write("a.bib", SystemFile({"d/", "ttyS0,9600", "", "", "06123", "", "K01"}));
    const ProcessResult result = RunPelerin(dir, {});
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(Messages(result.err), kInputError);
    EXPECT_TRUE(dir.Exists("a.html"));
    EXPECT_TRUE(dir.Exists("arem.html"));
    EXPECT_FALSE(dir.Exists("b.html"));
    // The data directory named in both files is not made: the run ends before it takes up either
    // system.
    EXPECT_FALSE(dir.Exists("d"));
}

TEST(RunStart, AShortSystemFileIsLoggedThenRefused) {
    TempDir dir;
    // Five lines, one fewer than the six a system file needs at least. The name is known by then,
    // so the log line and the page carry sys and not abc.
    const std::string before = SystemFile({"d/", "ttyS0,9600", "", "", "06123"});
    dir.Write("sys.bib", before);
    const std::string day = Today();
    const ProcessResult result = RunPelerin(dir, {});
    SKIP_IF_THE_DATE_TURNED(day);
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(result.out, Today() + " :  sys\n");
    EXPECT_EQ(Messages(result.err), kInputError);
    EXPECT_TRUE(dir.Exists("sys.html"));
    // A refused system file must come back byte for byte, without the rewriting a good run does.
    EXPECT_EQ(dir.Read("sys.bib"), before);
}

TEST(RunStart, AnInternetSystemIsNotServed) {
    TempDir dir;
    // The second line names a network address and port where the other tests have a serial device,
    // and this alone makes it an internet system. The run is refused but both pages are still
    // written under its name.
    dir.Write("net.bib", SystemFile({"d/", "10.0.0.7/4001,9600", "", "", "06123", "", "K01"}));
    const ProcessResult result = RunPelerin(dir, {"net"});
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(Messages(result.err), "Programmet er KUN sat op til at hente data via internettet\n");
    EXPECT_TRUE(dir.Exists("net.html"));
    EXPECT_TRUE(dir.Exists("netrem.html"));
}

TEST(RunStart, ProcessOnlyModeOpensNoPortAndMakesNoDirectory) {
    TempDir dir;
    // The device does not exist, so an attempt to open it would end the run with 74, as the next
    // test shows. Exit code 0 therefore proves that the port was left alone.
    dir.Write("sys.bib", SystemFile({"d/", "ttyPELERIN-NONE,9600", "", "", "06123", "", "K01"}));
    // A transfer of no bytes is accepted. Writing it also makes d/pakdata, which leaves d/rawdata
    // as the folder whose absence shows that the run makes none.
    dir.Write("d/pakdata/PakData.123", "");
    const ProcessResult result = RunPelerin(dir, {"sys", "P"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(Messages(result.err), "");
    EXPECT_TRUE(dir.Exists("sys.html"));
    EXPECT_FALSE(dir.Exists("d/rawdata"));
}

TEST(RunStart, AMissingDeviceEndsTheRunWithTheDeviceErrorAndNoPages) {
    TempDir dir;
    const std::string before =
        SystemFile({"d/", "ttyPELERIN-NONE,9600", "", "", "06123", "", "K01"});
    dir.Write("sys.bib", before);
    // Stands for the page of an earlier good run. A device failure must leave it as it is, unlike
    // the input errors above, which replace the pages.
    dir.Write("sys.html", "earlier page");
    const ProcessResult result = RunPelerin(dir, {"sys"});
    EXPECT_EQ(result.exit_code, 74);
    EXPECT_EQ(Messages(result.err),
              "pelerin: Error accessing specified device (Error: 2) \n"
              "  /dev/ttyPELERIN-NONE: No such file or directory\n");
    EXPECT_EQ(dir.Read("sys.html"), "earlier page");
    EXPECT_FALSE(dir.Exists("sysrem.html"));
    // The last data number must not move on when nothing was fetched, or the next run would leave
    // a number out.
    EXPECT_EQ(dir.Read("sys.bib"), before);
}

TEST(RunStart, AReadOnlyReportPageIsReplaced) {
    TempDir dir;
    dir.Write("abc.html", "old");
    // The run is made as nobody, since root may write to a read-only file anyway. The directory
    // has to be open to that user, or the new page could not be put there.
    OpenToEveryone(dir.Path());
    ::chmod((dir / "abc.html").c_str(), 0444);
    const ProcessResult result = RunPelerin(dir, {}, /*as_nobody=*/true);
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(dir.Read("abc.html"), kAbcReport);
}

TEST(RunStart, ASystemFileOrADatabaseThatCannotBeReadSaysWhyInEveryMode) {
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);
    const std::string system = SystemFile({"d/", "ttyS0,9600", "", "", "06123", "", "K01"});
    // One the operator may not read, one in a folder the operator may not search, a directory
    // in a file's place, and a database the operator may not read beside a system file.
    dir.Write("locked.bib", system);
    ::chmod((dir / "locked.bib").c_str(), 0);
    // Written while the folder can still be entered; its mode is taken away further down, once
    // everything is in place.
    dir.Write("closed/sys.bib", system);
    std::filesystem::create_directory(dir / "dir.bib");
    // This system file can be read, so the cases that name it fail on the database beside it and
    // not on the file.
    dir.Write("open.bib", system);
    dir.Write("open.sqlite", "");
    ::chmod((dir / "open.sqlite").c_str(), 0);
    ::chmod((dir / "closed").c_str(), 0);
    const char kNoRead[] = "I/O error 13: cannot read ";
    // The same refusal ends differently by mode: 74 for a system file that a run or --sync cannot
    // read, 79 for a database that --export or --overview cannot read, and 3 with UNKNOWN for
    // --status. A directory in the file's place gives 78. The texts are parts of the message, cut
    // before anything that depends on the temporary directory.
    const struct {
        const char* legend;
        std::vector<std::string> arguments;
        int exit_code;
        std::string said;  // in the standard error, or the output of --status
    } cases[] = {
        {"a run", {"locked"}, 74, kNoRead + std::string("\"locked.bib\": Permission denied\n")},
        {"a run, the folder refused",
         {"closed/sys"},
         74,
         kNoRead + std::string("\"closed/sys.bib\": Permission denied\n")},
        {"a run, a directory in the file's place",
         {"dir"},
         78,
         "the system file dir.bib is not a file but a directory (looked for from "},
        {"the check",
         {"--status", "locked"},
         3,
         "PELERIN UNKNOWN - locked: I/O error 13: cannot read \"locked.bib\": Permission "
         "denied\n"},
        {"the check, the folder refused",
         {"--status", "closed/sys"},
         3,
         "PELERIN UNKNOWN - sys: I/O error 13: cannot read \"closed/sys.bib\": Permission "
         "denied\n"},
        {"the check, the database refused",
         {"--status", "open"},
         3,
         "PELERIN UNKNOWN - open: I/O error 13: cannot read \"open.sqlite\": Permission "
         "denied\n"},
        {"--sync, the folder refused",
         {"--sync", "closed/sys"},
         74,
         kNoRead + std::string("\"closed/sys.bib\": Permission denied\n")},
        {"--rebuild, a directory in the file's place",
         {"--rebuild", "dir"},
         78,
         "pelerin: the system file dir.bib is not a file but a directory"},
        {"--export, the database refused",
         {"--export", "open"},
         79,
         kNoRead + std::string("\"open.sqlite\": Permission denied\n")},
        {"--overview, the database refused",
         {"--database", "sqlite:open.sqlite", "--overview", "o.html"},
         79,
         kNoRead + std::string("\"open.sqlite\": Permission denied\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // As nobody, because permission bits do not stop root and the refusals would not come
        // about.
        const ProcessResult result = RunPelerin(dir, c.arguments, /*as_nobody=*/true);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
        // The check gives its answer on the standard output, where the program that calls it reads
        // it; the other modes complain on the standard error.
        const std::string& said = c.arguments[0] == "--status" ? result.out : result.err;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // Neither the refused run nor the refused overview may leave a page behind.
    EXPECT_FALSE(dir.Exists("locked.html"));
    EXPECT_FALSE(dir.Exists("o.html"));
    ::chmod((dir / "closed").c_str(), 0700);
}

TEST(RunStart, ARecordOfATransferThatIsThereButCannotBeReadEndsTheRunNamingIt) {
    const struct {
        const char* legend;
        // The link itself exists in both cases, so the run must tell a record it cannot read from
        // no record at all. Taking the first for the second would process 06123 as if no transfer
        // were pending.
        const char* target;  // of the symbolic link that stands as the record
        const char* error;
    } cases[] = {
        {"a dangling symbolic link", "gone/record", "I/O error 2"},
        {"a record in a folder the operator may not search", "locked/record", "I/O error 13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        const std::string system =
            SystemFile({"d/", "ttyPELERIN-NONE,9600", "", "", "06123", "", "K01"});
        dir.Write("sys.bib", system);
        // With this transfer in place the run would end well if the record were passed over, so
        // exit code 74 can come only from the record.
        dir.Write("d/pakdata/PakData.123", "");
        dir.Write("locked/record", "number=06124\r\n");
        OpenToEveryone(dir.Path());
        ::chmod((dir / "locked").c_str(), 0);
        // Made after the modes are set, as a change of mode follows a link to its target and the
        // first target does not exist.
        ASSERT_EQ(::symlink(c.target, (dir / "sys.bib.pending").c_str()), 0);
        const ProcessResult result = RunPelerin(dir, {"sys", "P"}, /*as_nobody=*/true);
        EXPECT_EQ(result.exit_code, 74) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // The message must name the link, the path the operator knows, whatever its target is
        // called.
        EXPECT_NE(result.err.find("sys.bib.pending"), std::string::npos) << result.err;
        // The number stays at 06123, although the record behind the link in the second case says
        // 06124.
        EXPECT_EQ(dir.Read("sys.bib"), system);
        EXPECT_FALSE(dir.Exists("d/rawdata"));
        ::chmod((dir / "locked").c_str(), 0700);
    }
}

TEST(RunStart, FirstMinuteMistakesEndWithWhatToCheck) {
    // One mistake: `prepare` fills a fresh directory, the program runs there with `arguments`, and
    // the last line on the standard error must equal `last_word`.
    struct Mistake {
        const char* legend;
        std::function<void(const TempDir&)> prepare;
        std::vector<std::string> arguments;
        int exit_code;
        std::string last_word;  // "DIR" stands for the directory of the run
    };
    // The shared end of two messages, held as a std::string so that the literal in front of it can
    // be joined with +.
    const std::string device_advice =
        " could not be used; check that it is there, that no other program holds it and that "
        "this user may open it (group dialout)";
    const Mistake mistakes[] = {
        {"no argument in an empty directory",
         [](const TempDir&) {},
         {},
         78,
         "no system file (NAME.bib) in DIR; name the system (pelerin NAME) or start where its "
         "file is"},
        {"a system that is not there",
         [](const TempDir&) {},
         {"nord"},
         78,
         "no system file nord.bib (looked for from DIR)"},
        {"two system files and no name",
         [](const TempDir& dir) {
             // Files without content will do, since two names are enough to make the choice of
             // system unclear.
             dir.Write("a.bib", "");
             dir.Write("b.bib", "");
         },
         {},
         78,
         "more than one system file in DIR (a.bib, b.bib); name the system: pelerin NAME for "
         "NAME.bib"},
        {"a missing device",
         [](const TempDir& dir) {
             dir.Write("sys.bib",
                       SystemFile({"d/", "ttyPELERIN-NONE,9600", "", "", "06123", "", "K01"}));
         },
         {"sys"},
         74,
         "the serial device /dev/ttyPELERIN-NONE" + device_advice},
        {"/dev/null as the device",
         [](const TempDir& dir) {
             // This device exists and can be opened but is no terminal, so setting the baud rate
             // fails. The operator is to get the same advice as for a missing device.
             dir.Write("sys.bib", SystemFile({"d/", "/dev/null,9600", "", "", "06123", "", "K01"}));
         },
         {"sys"},
         74,
         "the serial device /dev/null" + device_advice},
        {"a short system file",
         [](const TempDir& dir) {
             // Two lines, and the message must give that count beside the six needed, together
             // with what each line is for.
             dir.Write("sys.bib", SystemFile({"d/", "ttyS0,9600"}));
         },
         {"sys"},
         78,
         "sys.bib has 2 lines; it needs at least 6: the data directory, the device and baud "
         "rate, two free lines, the last data number and a free line"},
    };
    for (const auto& mistake : mistakes) {
        SCOPED_TRACE(mistake.legend);
        TempDir dir;
        mistake.prepare(dir);
        const ProcessResult result = RunPelerin(dir, mistake.arguments);
        EXPECT_EQ(result.exit_code, mistake.exit_code);
        std::string expected = mistake.last_word;
        // The directory has a new name in each run, so the three letters are replaced by its path
        // just before the comparison. Messages without them are compared as they stand.
        const size_t at = expected.find("DIR");
        if (at != std::string::npos) {
            expected.replace(at, 3, dir.Path());
        }
        // The whole line is compared, not a part of it, so a change of wording in the program has
        // to be made here as well.
        EXPECT_EQ(LastWord(result.err), expected) << result.err;
    }
}

TEST(RunStart, ASystemNamedWithItsSuffixIsThatSystem) {
    TempDir dir;
    // The system is given as nord.bib on the command line. The suffix must be dropped before names
    // are built from it, giving nord.html and nordrem.html, while the lock keeps the full file
    // name nord.bib.lock.
    dir.Write("nord.bib", SystemFile({"d/", "ttyPELERIN-NONE,9600", "", "", "06123", "", "K01"}));
    dir.Write("d/pakdata/PakData.123", "");
    const ProcessResult result = RunPelerin(dir, {"nord.bib", "P"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(dir.Exists("nord.html"));
    EXPECT_TRUE(dir.Exists("nordrem.html"));
    EXPECT_TRUE(dir.Exists("nord.bib.lock"));
    EXPECT_FALSE(dir.Exists("nord.bib.html"));
    // Searching backwards from position 0 can match only at the start, so this checks how the line
    // begins. The time the run took follows and is left unchecked.
    EXPECT_EQ(LastWord(result.err).rfind("run 06123 done in ", 0), 0u) << result.err;
    // K01 is in the system file but the transfer has no bytes, so it counts as the one station
    // without data and not among the stations served.
    EXPECT_NE(LastWord(result.err)
                  .find(": 0 bytes, 0 stations (1 without data), 0 lines filed, "
                        "0 refused, 0 remarks"),
              std::string::npos)
        << result.err;
}

// One command line with its exit code and the beginnings of both outputs. Beginnings are enough,
// as the help and version texts go on with details that may change.
struct OptionCase {
    const char* legend;
    std::vector<std::string> arguments;
    int exit_code;
    const char* out_begins;
    const char* err_begins;
};

TEST(RunStart, Options) {
    const OptionCase cases[] = {
        {"help", {"--help"}, 0, "Usage: pelerin", ""},
        {"version", {"--version"}, 0, "pelerin ", ""},
        {"unknown option", {"--frobnicate"}, 64, "", "pelerin: unknown option --frobnicate"},
        {"option without its file", {"--decode"}, 64, "", "pelerin: option --decode needs a file"},
        {"short help", {"-h"}, 0, "Usage: pelerin", ""},
        {"short version", {"-V"}, 0, "pelerin ", ""},
        {"a dash that is no option is no system name either",
         {"-x"},
         64,
         "",
         "pelerin: unknown option -x"},
        {"two modes at once", {"--decode", "a", "--check", "b"}, 64, "", "pelerin: --decode and"},
        {"after --, a system name may begin with a dash", {"--", "-x"}, 78, "", "System mangler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        // A new directory for each case, so that a page found afterwards must come from this
        // command line.
        const ProcessResult result = RunPelerin(dir, c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.out.rfind(c.out_begins, 0), 0u) << result.out;
        EXPECT_EQ(result.err.rfind(c.err_begins, 0), 0u) << result.err;
        // abc is the name a run takes when it has no system, so this page would show that an
        // option had been taken for an ordinary start.
        EXPECT_FALSE(dir.Exists("abc.html"));
        // "-x" alone is refused as an option with 64 and leaves no page. After "--" it is a
        // system's name: the run looks for that system, ends with 78 and writes the page -x.html.
        EXPECT_EQ(dir.Exists("-x.html"), c.exit_code == 78);
    }
}

}  // namespace
}  // namespace pelerin
