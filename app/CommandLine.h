// The command line: options first, then the system name and "P".
#pragma once

#include <string>
#include <vector>

namespace pelerin {

enum class Mode { kRun, kHelp, kVersion, kDecode, kCheck, kUsageError };

struct CommandLine {
    Mode mode = Mode::kRun;
    std::string file;                    // for --decode and --check
    std::string error;                   // for a usage error
    std::vector<std::string> arguments;  // the positional arguments of a run
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char kUsageText[];

}  // namespace pelerin
