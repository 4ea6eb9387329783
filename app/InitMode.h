// pelerin --init NAME DEVICE[,BAUD] DIR: a starter system file for a new logger.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace pelerin {

// Writes NAME.bib (never over an existing file) for the device at BAUD (9600 when not
// given), its data directory DIR/DATA<year>/, no transfer yet this year and the stations
// taken from the data; then says what each line means and what to run next. `arguments`
// are NAME, DEVICE[,BAUD] and DIR. Returns the exit status.
int RunInitMode(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                IClock& clock);

}  // namespace pelerin
