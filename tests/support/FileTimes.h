// Modification times set on purpose, so that what a program reads from them does not depend on
// the day the test runs.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "platform/Clock.h"

namespace pelerin {

// The file's modification time becomes `t` on the machine's clock; false when it cannot.
inline bool SetModified(const std::string& path, const DateTime& t) {
    const auto seconds = static_cast<time_t>(LocalSeconds(t));
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace pelerin
