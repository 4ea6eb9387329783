// Running the built program in a temporary directory.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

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

// A run in `dir` that may take as long as a normal run with its pauses and retries.
inline ProcessOptions In(const TempDir& dir) {
    ProcessOptions options;
    options.cwd = dir.Path();
    options.timeout_seconds = 120;
    return options;
}

// The same with the wall clock of the program (and of nothing it talks to) starting at
// `time` ("2027-01-01 00:20:00") and running on from there: libfaketime, Debian's faketime,
// preloaded into the program itself, so a signal sent to the child reaches it. The monotonic
// clock that times the line stays real, and so do the times of files; AddressSanitizer would
// refuse a library preloaded before it.
inline ProcessOptions FakedIn(const TempDir& dir, const std::string& time) {
    ProcessOptions options = In(dir);
    options.environment = {"LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "FAKETIME=@" + time, "DONT_FAKE_MONOTONIC=1", "NO_FAKE_STAT=1",
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    return options;
}

// Blocks until the file `name` in `dir` (a simulator's log) holds `text`; false after a minute,
// far beyond what any run waits for on a loaded machine, and never waited out when it goes well.
inline bool WaitForEvent(const TempDir& dir, const std::string& name, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (dir.Read(name).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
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

// A data number of this year; a normal run takes the next one.
inline std::string NumberOfThisYear(int sequence) {
    return std::to_string(ThisYear() % 100 * 1000 + sequence);
}

// Expectations made from the date when a test began hold only if the date did not turn while
// the program ran; past midnight (or into a new year) the test is skipped, not failed.
#define SKIP_IF_THE_DATE_TURNED(day)                                               \
    do {                                                                           \
        if (::pelerin::Today() != (day)) {                                         \
            GTEST_SKIP() << "the date turned while the program ran; run it again"; \
        }                                                                          \
    } while (false)

// The summary line of the report page carries the time of the run: "fra : NAME
// dd-mm-yyyy  hh:mm:ss<BR>" becomes "fra : NAME <now><BR>".
inline std::string MaskRunTime(std::string bytes) {
    const std::string shape = "00-00-0000  00:00:00<BR>";
    for (size_t at = bytes.find("fra : "); at != std::string::npos;
         at = bytes.find("fra : ", at + 1)) {
        const size_t end = bytes.find("<BR>", at);
        if (end == std::string::npos || end < at + 20) {
            continue;
        }
        const size_t time = end - 20;
        bool fits = true;
        for (size_t k = 0; k < 20; ++k) {
            const char c = bytes[time + k];
            fits = fits && (shape[k] == '0' ? c >= '0' && c <= '9' : c == shape[k]);
        }
        if (fits) {
            bytes.replace(time, 20, "<now>");
        }
    }
    return bytes;
}

// Standard error without the run's last line, which says in English what it filed or what
// to check: the messages of the run as designed.
inline std::string Messages(const std::string& err) {
    if (err.empty() || err.back() != '\n') {
        return err;
    }
    const size_t start = err.rfind('\n', err.size() - 2);
    const size_t last = start == std::string::npos ? 0 : start + 1;
    return err.compare(last, 9, "pelerin: ") == 0 ? err.substr(0, last) : err;
}

// The run's last line on standard error, without "pelerin: " and its newline.
inline std::string LastWord(const std::string& err) {
    std::string last = err.substr(Messages(err).size());
    if (last.size() < 10) {
        return "";
    }
    return last.substr(9, last.size() - 10);
}

// A record of a station with one value in tenths, as script and as the line it is filed as.
struct Rec {
    std::string script;
    std::string line;
};

inline Rec R(const std::string& code, const char* sequence, const char* day_month, const char* time,
             int tenths) {
    char value[16];
    std::snprintf(value, sizeof value, "%04d.%d", tenths / 10, tenths % 10);
    const std::string fields = std::string(sequence) + " " + day_month + " " + time;
    return {code + " " + fields + " +" + std::to_string(tenths) + "/1/6",
            code + " " + fields + " " + value + " "};
}

inline std::string Script(const std::vector<Rec>& records) {
    std::string script;
    for (const auto& record : records) {
        script += record.script + "\n";
    }
    return script;
}

const char kInputError[] = "System mangler eller findes mere end 1 .bib fil: Fejl i input\n";

}  // namespace pelerin
