// pelerin --decode FILE: the decoded lines of a transfer file, for operators.
#pragma once

#include <cstdio>
#include <string>

namespace pelerin {

// Returns the exit status.
int RunDecodeMode(const std::string& path, std::FILE* out, std::FILE* err);

}  // namespace pelerin
