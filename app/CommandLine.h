// The command line: options first, then the system name and "P".
#pragma once

#include <string>
#include <vector>

namespace pelerin {

enum class Mode { kRun, kHelp, kVersion, kDecode, kCheck, kInit, kUsageError };

// Where a run shows itself: the window when a display can be opened, unless one is forced.
enum class FrontEndChoice { kAuto, kWindow, kConsole };

struct CommandLine {
    Mode mode = Mode::kRun;
    std::string file;                    // for --decode and --check
    std::string error;                   // for a usage error
    std::vector<std::string> arguments;  // the positional arguments of a run or of --init
    FrontEndChoice front_end = FrontEndChoice::kAuto;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char kUsageText[];

}  // namespace pelerin
