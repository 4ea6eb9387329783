// Running the built program in a temporary directory.
#pragma once

#include <sys/stat.h>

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

const char kInputError[] = "System mangler eller findes mere end 1 .bib fil: Fejl i input\n";

}  // namespace pelerin
