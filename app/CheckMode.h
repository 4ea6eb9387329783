// pelerin --check FILE: the continuity remarks of a station file, for operators.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Clock.h"

namespace pelerin {

// Writes the remarks, each followed by LF, as Windows-1252 bytes; the file is not changed.
// Returns the exit status.
int RunCheckMode(const std::string& path, std::FILE* out, std::FILE* err, IClock& clock);

}  // namespace pelerin
