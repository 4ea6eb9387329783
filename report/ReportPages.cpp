/*
 * Collects the report page and the remarks page side by side in two line lists and writes both at
 * the end. AddHeaders has to come before any other line, as the opening tags take their place by
 * order of adding. CloseAndSave comes last and once, since it appends the closing tags to the same
 * lists.
 */
#include "report/ReportPages.h"

namespace pelerin {

namespace {

// Windows-1252: \xE6 is the letter ae.
const char kRemarksTitle[] = " Bem\xE6rkninger til data fra ";
const char kFooterLine[] = "";

}  // namespace

void ReportPages::AddHeaders(const std::string& system_name) {
    report_lines_.Add("<HTML><HEAD>");
    report_lines_.Add("<TITLE> Rapport om " + system_name + "</TITLE></HEAD><BODY>");
    report_lines_.Add("<H1 ALIGN=\"CENTER\"> Rapport om " + system_name + "</H1>");
    report_lines_.Add("<BR><BR>");

    remark_lines_.Add("<HTML><HEAD>");
    remark_lines_.Add("<TITLE>" + std::string(kRemarksTitle) + system_name +
                      "</TITLE></HEAD><BODY>");
    remark_lines_.Add("<H1 ALIGN=\"CENTER\">" + std::string(kRemarksTitle) + system_name + "</H1>");
    remark_lines_.Add("<BR><BR>");
}

void ReportPages::AddOverwriteWarning() {
    // The FONT element opens here and closes in the third line, so the three belong together in
    // this order. They count as remarks.
    AddRemarkLine("<FONT COLOR=\"red\">");
    AddRemarkLine("Gamle datafiler bliver overskrevet (pakdata og rawdata)");
    AddRemarkLine("Hvis de skal gemmes - kopier dem til en ny mappe !!</FONT>");
}

void ReportPages::AddReportLine(const std::string& text) {
    report_lines_.Add(text + "<BR>");
}

void ReportPages::AddRemarkLine(const std::string& text) {
    remark_lines_.Add(text + "<BR>");
    // The headers bypass this method, so a page with nothing but headers still gets the line that
    // there are no remarks.
    remarks_added_ = true;
}

void ReportPages::CloseAndSave(const std::string& system_name) {
    report_lines_.Add("<BR>");
    report_lines_.Add("<H4 ALIGN=\"CENTER\">");
    // Has to match the name the remarks page is saved under below.
    report_lines_.Add("<A HREF=\"" + system_name +
                      "rem.html\"> Yderligere bem\xE6rkninger </A></H4><BR>");
    report_lines_.Add("<HR>");
    report_lines_.Add(kFooterLine);
    report_lines_.Add("</BODY></HTML>");
    const std::string report_name = system_name + ".html";
    // If this throws, the remarks page is not written.
    report_lines_.SaveToFile(report_name);

    if (!RemarksAdded()) {
        remark_lines_.Add("Ingen bem\xE6rkninger <BR><BR>");
    }
    remark_lines_.Add("<BR><HR>");
    remark_lines_.Add(kFooterLine);
    remark_lines_.Add("</BODY></HTML>");
    const std::string remarks_name = system_name + "rem.html";
    remark_lines_.SaveToFile(remarks_name);
}

}  // namespace pelerin
