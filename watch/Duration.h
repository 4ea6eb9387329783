// Durations as settings and the command line write them: "90s", "30m", "6h", "2d", plain
// seconds ("3600"), or units added up from the largest down ("1d12h").
#pragma once

#include <cstdint>
#include <string>

namespace pelerin {

// False for anything else: an empty text, zero, a sign, a fraction ("1.5h": write "90m"), a
// space, an upper-case or repeated unit, units out of order, or more than a century. A
// threshold of zero would call every station silent, so it is refused rather than read.
bool ReadDuration(const std::string& text, int64_t& seconds);

// The two largest units of a duration, rounded down: "2d3h", "45m", "1m30s", "0s"; a minus
// sign before a negative one. ReadDuration reads it back for a positive one.
std::string DurationText(int64_t seconds);

}  // namespace pelerin
