// Running the built program in a temporary directory.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace pelerin {

inline ProcessResult RunPelerin(const TempDir& dir, std::vector<std::string> arguments,
                                bool as_nobody = false) {
    arguments.insert(arguments.begin(), PELERIN_BINARY);
    ProcessOptions options;
    options.cwd = dir.Path();
    options.as_nobody = as_nobody;
    return RunProcess(arguments, options);
}

inline std::string SystemFile(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// The report page of system `name` with the body lines, as a run leaves it.
inline std::string ReportPage(const std::string& name, const std::vector<std::string>& body) {
    std::string page = "<HTML><HEAD>\r\n<TITLE> Rapport om " + name +
                       "</TITLE></HEAD><BODY>\r\n<H1 ALIGN=\"CENTER\"> Rapport om " + name +
                       "</H1>\r\n<BR><BR>\r\n";
    for (const auto& line : body) {
        page += line + "\r\n";
    }
    return page + "<BR>\r\n<H4 ALIGN=\"CENTER\">\r\n<A HREF=\"" + name +
           "rem.html\"> Yderligere bem\xE6rkninger </A></H4><BR>\r\n<HR>\r\n\r\n</BODY></HTML>\r\n";
}

// The remarks page; without body lines it says there are no remarks.
inline std::string RemarksPage(const std::string& name, const std::vector<std::string>& body) {
    std::string page =
        "<HTML><HEAD>\r\n<TITLE> Bem\xE6rkninger til data fra " + name +
        "</TITLE></HEAD><BODY>\r\n<H1 ALIGN=\"CENTER\"> Bem\xE6rkninger til data fra " + name +
        "</H1>\r\n<BR><BR>\r\n";
    for (const auto& line : body) {
        page += line + "\r\n";
    }
    if (body.empty()) {
        page += "Ingen bem\xE6rkninger <BR><BR>\r\n";
    }
    return page + "<BR><HR>\r\n\r\n</BODY></HTML>\r\n";
}

// The machine's date as the run log shows it: "17-12-2026".
inline std::string Today() {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d-%m-%Y", &local);
    return text;
}

inline int ThisYear() {
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// The summary line of the report page carries the time of the run.
inline std::string MaskRunTime(const std::string& bytes) {
    static const std::regex run_time("fra : (\\S+) \\d\\d-\\d\\d-\\d{4}  \\d\\d:\\d\\d:\\d\\d<BR>");
    return std::regex_replace(bytes, run_time, "fra : $1 <now><BR>");
}

const char kInputError[] = "System mangler eller findes mere end 1 .bib fil: Fejl i input\n";

}  // namespace pelerin
