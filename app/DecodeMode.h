// pelerin --decode FILE: the decoded lines of a transfer file, for operators.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Clock.h"

namespace pelerin {

// Returns the exit status.
// Dates without a year are checked in the clock's current year.
int RunDecodeMode(const std::string& path, std::FILE* out, std::FILE* err, IClock& clock);

}  // namespace pelerin
