/*
 * Builds a system's report page and remarks page through ReportPages and compares the saved files
 * byte for byte with text put together here. The calls go in a fixed order: headers first, then
 * the optional overwrite warning, report lines and remark lines, and last the save, which takes
 * the same name as the headers. A failed save is tried as well.
 */
#include "report/ReportPages.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "support/TempDir.h"

namespace pelerin {
namespace {

// Holds the two report lines the test adds, "Sidste" and an empty one, each closed by a BR. The
// escape \xE6 is æ as one Windows-1252 byte; the r after it is no hex digit, so the escape ends
// there.
std::string ReportPage(const std::string& name) {
    return "<HTML><HEAD>\r\n"
           "<TITLE> Rapport om " +
           name +
           "</TITLE></HEAD><BODY>\r\n"
           "<H1 ALIGN=\"CENTER\"> Rapport om " +
           name +
           "</H1>\r\n"
           "<BR><BR>\r\n"
           "Sidste<BR>\r\n"
           "<BR>\r\n"
           "<BR>\r\n"
           "<H4 ALIGN=\"CENTER\">\r\n"
           "<A HREF=\"" +
           name +
           "rem.html\"> Yderligere bem\xE6rkninger </A></H4><BR>\r\n"
           "<HR>\r\n"
           "\r\n"
           "</BODY></HTML>\r\n";
}

std::string RemarksHeader(const std::string& name) {
    return "<HTML><HEAD>\r\n"
           "<TITLE> Bem\xE6rkninger til data fra " +
           name +
           "</TITLE></HEAD><BODY>\r\n"
           "<H1 ALIGN=\"CENTER\"> Bem\xE6rkninger til data fra " +
           name +
           "</H1>\r\n"
           "<BR><BR>\r\n";
}

// Follows the body directly, so the expected bodies must bring their own line ends.
const char kRemarksFooter[] =
    "<BR><HR>\r\n"
    "\r\n"
    "</BODY></HTML>\r\n";

const char kWarningLines[] =
    "<FONT COLOR=\"red\"><BR>\r\n"
    "Gamle datafiler bliver overskrevet (pakdata og rawdata)<BR>\r\n"
    "Hvis de skal gemmes - kopier dem til en ny mappe !!</FONT><BR>\r\n";

// The expected body is only what stands between the header and footer of the remarks page.
struct PageCase {
    const char* legend;
    bool warning;
    std::vector<std::string> remark_lines;
    std::string expected_body;
};

// The line "Ingen bemærkninger" appears only when there is neither a warning nor a remark. An
// empty remark counts as one and leaves a bare BR.
TEST(ReportPages, PagesHoldHeadersBodyAndClosingLinesByteForByte) {
    const PageCase cases[] = {
        {"nothing to remark", false, {}, "Ingen bem\xE6rkninger <BR><BR>\r\n"},
        {"overwrite warning replaces the no-remarks line", true, {}, kWarningLines},
        {"remarks in call order",
         false,
         {"", "Bem\xE6rkninger til data fra : K01", "x"},
         "<BR>\r\nBem\xE6rkninger til data fra : K01<BR>\r\nx<BR>\r\n"},
        {"an empty remark still counts", false, {""}, "<BR>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        ReportPages pages;
        pages.AddHeaders(dir / "S1");
        if (c.warning) {
            pages.AddOverwriteWarning();
        }
        pages.AddReportLine("Sidste");
        pages.AddReportLine("");
        for (const auto& line : c.remark_lines) {
            pages.AddRemarkLine(line);
        }
        pages.CloseAndSave(dir / "S1");

        // A system name given with a path keeps it in the titles and the link.
        EXPECT_EQ(dir.Read("S1.html"), ReportPage(dir / "S1"));
        EXPECT_EQ(dir.Read("S1rem.html"),
                  RemarksHeader(dir / "S1") + c.expected_body + kRemarksFooter);
    }
}

TEST(ReportPages, AReportPageThatCannotBeWrittenKeepsTheRemarksPageUnwritten) {
    TempDir dir;
    ReportPages pages;
    // The folder "no" does not exist yet, so writing the report page fails and the save throws.
    pages.AddHeaders(dir / "no/S1");
    EXPECT_THROW(pages.CloseAndSave(dir / "no/S1"), FileError);
    std::filesystem::create_directory(dir / "no");
    EXPECT_FALSE(dir.Exists("no/S1rem.html"));
}

}  // namespace
}  // namespace pelerin
