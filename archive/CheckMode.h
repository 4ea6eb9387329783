// pelerin --check FILE: the continuity remarks of a station file, for operators.
#pragma once

#include <cstdio>
#include <string>

namespace pelerin {

// Returns the exit status.
int RunCheckMode(const std::string& path, std::FILE* out, std::FILE* err);

}  // namespace pelerin
