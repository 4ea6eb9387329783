#include "app/InitMode.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include "archive/ArchiveNames.h"
#include "link/ComUnit.h"
#include "platform/Errors.h"
#include "platform/ExitStatus.h"
#include "platform/FileSystem.h"
#include "platform/TermiosSerialPort.h"
#include "text/TextList.h"

namespace pelerin {

namespace {

const std::string kSuffix = ".bib";
constexpr size_t kLines = 7;

struct Starter {
    std::string path;    // NAME.bib
    std::string system;  // the name a run is given
    std::string device;
    std::vector<std::string> lines;
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The file is Windows-1252 and a run uses its paths byte for byte, so a path typed in UTF-8
// would name another file; only plain ASCII means the same in both.
bool IsPlainAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool IsDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

bool IsOffered(const std::string& baud) {
    return IsDigits(baud) && baud.size() <= 6 &&
           std::find(kOfferedBaudRates.begin(), kOfferedBaudRates.end(), std::stoi(baud)) !=
               kOfferedBaudRates.end();
}

// The names of a relative path, "." dropped; nothing when ".." makes the path's meaning
// depend on where its links lead.
std::optional<std::vector<std::string>> PlainComponents(const std::string& path) {
    std::vector<std::string> parts;
    for (const std::string& part : PathComponents(path)) {
        if (part == "..") {
            return std::nullopt;
        }
        if (part != ".") {
            parts.push_back(part);
        }
    }
    return parts;
}

// DIR as typed, relative to the current folder, said so that it names the same folder from
// the system file's folder, where every run starts: inside that folder as a path from it
// (links below it lead the same way from either side), elsewhere as an absolute path.
std::string FromSystemFolder(const std::string& dir, const std::string& system_path) {
    const size_t slash = system_path.find_last_of('/');
    if (dir.empty() || dir[0] == '/' || slash == std::string::npos) {
        return dir;
    }
    const auto folder = PlainComponents(system_path.substr(0, slash + 1));
    const auto target = PlainComponents(dir);
    if (folder && target && target->size() >= folder->size() &&
        std::equal(folder->begin(), folder->end(), target->begin())) {
        std::string inside = ".";
        for (size_t i = folder->size(); i < target->size(); ++i) {
            inside += "/" + (*target)[i];
        }
        return inside.size() > 1 ? inside.substr(2) : inside;
    }
    const std::string here = CurrentDirectory();
    if (here == "." || !IsPlainAscii(here)) {
        return "";  // no absolute path that the file could hold
    }
    std::string absolute = here == "/" ? "" : here;
    if (!target) {
        return absolute + "/" + dir;
    }
    for (const std::string& part : *target) {
        absolute += "/" + part;
    }
    return absolute.empty() ? "/" : absolute;
}

// What is wrong with the arguments, or "" when they make a system file.
std::string MakeStarter(const std::vector<std::string>& arguments, int year, Starter& starter) {
    const std::string& name = arguments.at(0);
    const std::string& setting = arguments.at(1);
    std::string dir = arguments.at(2);

    // "nord.bib" names the file itself, not "nord.bib.bib".
    starter.path = EndsWith(name, kSuffix) ? name : name + kSuffix;
    starter.system = starter.path.substr(0, starter.path.size() - kSuffix.size());
    if (starter.system.empty() || starter.system.back() == '/') {
        return "NAME " + name + " names no file";
    }

    const size_t comma = setting.find(',');
    starter.device = setting.substr(0, comma);
    const std::string baud = comma == std::string::npos ? "9600" : setting.substr(comma + 1);
    if (starter.device.empty() || !IsPlainAscii(setting)) {
        return "DEVICE " + setting + " is not a device such as /dev/ttyUSB0 or ttyUSB0,9600";
    }
    // A run takes such a line for a system reached over the internet.
    if (starter.device[0] != '/' && starter.device.find('/') != std::string::npos) {
        return "DEVICE " + starter.device +
               " is neither a path (/dev/ttyUSB0) nor a name under /dev (ttyUSB0)";
    }
    if (!IsOffered(baud)) {
        std::string rates;
        for (const int32_t rate : kOfferedBaudRates) {
            rates += (rates.empty() ? "" : " ") + std::to_string(rate);
        }
        return "baud rate " + baud + " is not one of " + rates;
    }

    if (dir.empty() || !IsPlainAscii(dir)) {
        return "DIR " + dir + " is not a folder named in plain ASCII";
    }
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    const std::string typed = dir;
    dir = FromSystemFolder(dir, starter.path);
    if (dir.empty()) {
        return "DIR " + typed +
               " lies outside the folder of NAME and the current folder has no plain ASCII "
               "name to start it from; give DIR as an absolute path";
    }
    if (dir == "/") {
        dir.clear();
    }
    starter.lines = {dir + "/" + YearDirectoryName(year) + "/",
                     starter.device + "," + baud,
                     "",
                     "",
                     DataNumberText(YearOfCentury(year), 0),
                     "",
                     "*"};
    return "";
}

// The word as a shell takes it back.
std::string ShellWord(const std::string& word) {
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               std::string("/._-+,:=@%").find(c) != std::string::npos;
    });
    if (plain && !word.empty()) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

void Explain(const Starter& starter, int year, std::FILE* out) {
    const std::string meanings[kLines] = {
        "the data directory; the first run makes it, and the turn of the year " +
            YearDirectoryName(year + 1) + "/ beside it",
        "the serial device and its baud rate",
        "",
        "",
        "the number of the last transfer: none yet this year, so the first run is " +
            DataNumberText(YearOfCentury(year), 1),
        "",
        "the stations are taken from the data (or list their codes from line 7 on, one a line)",
    };
    std::fprintf(out, "Wrote %s:\n", starter.path.c_str());
    for (size_t i = 0; i < kLines; ++i) {
        if (starter.lines[i].empty()) {
            std::fprintf(out, "  %zu  (empty: not used)\n", i + 1);
        } else {
            std::fprintf(out, "  %zu  %s\n     %s\n", i + 1, starter.lines[i].c_str(),
                         meanings[i].c_str());
        }
    }
    const std::string device = DevicePath(starter.device);
    if (!FileExists(device)) {
        std::fprintf(out,
                     "%s is not there now: plug the logger's serial adapter in before the first "
                     "run (ls /dev/serial/by-id/ lists the adapters by name).\n",
                     device.c_str());
    }
    // The run starts where the system file is, as the timer and pelerin-cron start it.
    const size_t slash = starter.system.find_last_of('/');
    std::string next = "pelerin " + ShellWord(starter.system);
    if (slash != std::string::npos) {
        next = "cd " + ShellWord(starter.system.substr(0, slash + 1)) + " && pelerin " +
               ShellWord(starter.system.substr(slash + 1));
    }
    std::fprintf(out,
                 "Next, as the user that is to own the data (the user pelerin, where a timer "
                 "or cron runs it):\n    %s\n",
                 next.c_str());
}

}  // namespace

int RunInitMode(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                IClock& clock) {
    const int year = clock.Now().year;
    Starter starter;
    const std::string problem = MakeStarter(arguments, year, starter);
    if (!problem.empty()) {
        std::fprintf(err, "pelerin: --init: %s\n", problem.c_str());
        return static_cast<int>(ExitStatus::kUsage);
    }
    const std::string exists = "pelerin: --init: " + starter.path +
                               " exists already; it is not replaced (edit it, or remove it "
                               "first)\n";
    if (FileExists(starter.path) || DirectoryExists(starter.path)) {
        std::fputs(exists.c_str(), err);
        return static_cast<int>(ExitStatus::kCantCreate);
    }
    TextList file;
    file.Lines() = starter.lines;
    try {
        SaveNewFile(starter.path, file.Text());
    } catch (const FileError& error) {
        if (error.Code() == EEXIST) {
            std::fputs(exists.c_str(), err);
            return static_cast<int>(ExitStatus::kCantCreate);
        }
        std::fprintf(err, "pelerin: %s\n", error.what());
        return static_cast<int>(ExitStatus::kIoError);
    }
    Explain(starter, year, out);
    return static_cast<int>(ExitStatus::kCompleted);
}

}  // namespace pelerin
