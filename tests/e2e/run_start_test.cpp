// The program started as an operator or a scheduler starts it, without a logger attached.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "e2e_support.h"

namespace pelerin {
namespace {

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

const char kAbcRemarks[] =
    "<HTML><HEAD>\r\n"
    "<TITLE> Bem\xE6rkninger til data fra abc</TITLE></HEAD><BODY>\r\n"
    "<H1 ALIGN=\"CENTER\"> Bem\xE6rkninger til data fra abc</H1>\r\n"
    "<BR><BR>\r\n"
    "Ingen bem\xE6rkninger <BR><BR>\r\n"
    "<BR><HR>\r\n"
    "\r\n"
    "</BODY></HTML>\r\n";

TEST(RunStart, AnEmptyDirectoryGivesTheInputErrorAndTheTwoPagesOfAbc) {
    TempDir dir;
    const ProcessResult result = RunPelerin(dir, {});
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(result.err, kInputError);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(dir.Read("abc.html"), kAbcReport);
    EXPECT_EQ(dir.Read("abcrem.html"), kAbcRemarks);
}

TEST(RunStart, TwoSystemFilesAreAmbiguousAndThePagesTakeTheFirstName) {
    TempDir dir;
    dir.Write("b.bib", SystemFile({"d/", "ttyS0,9600", "", "", "06123", "", "K01"}));
    dir.Write("a.bib", SystemFile({"d/", "ttyS0,9600", "", "", "06123", "", "K01"}));
    const ProcessResult result = RunPelerin(dir, {});
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(result.err, kInputError);
    EXPECT_TRUE(dir.Exists("a.html"));
    EXPECT_TRUE(dir.Exists("arem.html"));
    EXPECT_FALSE(dir.Exists("b.html"));
    EXPECT_FALSE(dir.Exists("d"));
}

TEST(RunStart, AShortSystemFileIsLoggedThenRefused) {
    TempDir dir;
    const std::string before = SystemFile({"d/", "ttyS0,9600", "", "", "06123"});
    dir.Write("sys.bib", before);
    const std::string day = Today();
    const ProcessResult result = RunPelerin(dir, {});
    SKIP_IF_THE_DATE_TURNED(day);
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(result.out, Today() + " :  sys\n");
    EXPECT_EQ(result.err, kInputError);
    EXPECT_TRUE(dir.Exists("sys.html"));
    EXPECT_EQ(dir.Read("sys.bib"), before);
}

TEST(RunStart, AnInternetSystemIsNotServed) {
    TempDir dir;
    dir.Write("net.bib", SystemFile({"d/", "10.0.0.7/4001,9600", "", "", "06123", "", "K01"}));
    const ProcessResult result = RunPelerin(dir, {"net"});
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(result.err, "Programmet er KUN sat op til at hente data via internettet\n");
    EXPECT_TRUE(dir.Exists("net.html"));
    EXPECT_TRUE(dir.Exists("netrem.html"));
}

TEST(RunStart, ProcessOnlyModeOpensNoPortAndMakesNoDirectory) {
    TempDir dir;
    dir.Write("sys.bib", SystemFile({"d/", "ttyPELERIN-NONE,9600", "", "", "06123", "", "K01"}));
    dir.Write("d/pakdata/PakData.123", "");
    const ProcessResult result = RunPelerin(dir, {"sys", "P"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(dir.Exists("sys.html"));
    EXPECT_FALSE(dir.Exists("d/rawdata"));
}

TEST(RunStart, AMissingDeviceEndsTheRunWithTheDeviceErrorAndNoPages) {
    TempDir dir;
    const std::string before =
        SystemFile({"d/", "ttyPELERIN-NONE,9600", "", "", "06123", "", "K01"});
    dir.Write("sys.bib", before);
    dir.Write("sys.html", "earlier page");
    const ProcessResult result = RunPelerin(dir, {"sys"});
    EXPECT_EQ(result.exit_code, 74);
    EXPECT_EQ(result.err,
              "pelerin: Error accessing specified device (Error: 2) \n"
              "  /dev/ttyPELERIN-NONE: No such file or directory\n");
    EXPECT_EQ(dir.Read("sys.html"), "earlier page");
    EXPECT_FALSE(dir.Exists("sysrem.html"));
    EXPECT_EQ(dir.Read("sys.bib"), before);
}

TEST(RunStart, AReadOnlyReportPageIsReplaced) {
    TempDir dir;
    dir.Write("abc.html", "old");
    OpenToEveryone(dir.Path());
    ::chmod((dir / "abc.html").c_str(), 0444);
    const ProcessResult result = RunPelerin(dir, {}, /*as_nobody=*/true);
    EXPECT_EQ(result.exit_code, 78);
    EXPECT_EQ(dir.Read("abc.html"), kAbcReport);
}

TEST(RunStart, ASystemFileTheOperatorMayNotReadEndsTheRunWithAnIoError) {
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);
    dir.Write("sys.bib", SystemFile({"d/", "ttyS0,9600", "", "", "06123", "", "K01"}));
    ::chmod((dir / "sys.bib").c_str(), 0);
    const ProcessResult result = RunPelerin(dir, {"sys"}, /*as_nobody=*/true);
    EXPECT_EQ(result.exit_code, 74);
    EXPECT_NE(result.err.find("pelerin: I/O error 13"), std::string::npos) << result.err;
    EXPECT_FALSE(dir.Exists("sys.html"));
}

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
        const ProcessResult result = RunPelerin(dir, c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.out.rfind(c.out_begins, 0), 0u) << result.out;
        EXPECT_EQ(result.err.rfind(c.err_begins, 0), 0u) << result.err;
        EXPECT_FALSE(dir.Exists("abc.html"));
        EXPECT_EQ(dir.Exists("-x.html"), c.exit_code == 78);
    }
}

}  // namespace
}  // namespace pelerin
