/*
 * Asks why a file cannot be read and words the answer, so that callers can tell a wrongly named
 * file from a refused one and pick their exit status.
 */
#include "app/Unreadable.h"

#include <cerrno>

#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

Unreadable Of(const std::string& path, const std::string& what) {
    Unreadable unreadable;
    unreadable.code = FileReadError(path);
    if (unreadable.code == ENOENT) {
        unreadable.message = "no " + what + " " + path;
    } else if (unreadable.NoFile()) {
        unreadable.message =
            "the " + what + " " + path + " is " + FileReadErrorWords(unreadable.code);
    } else if (!unreadable.Readable()) {
        // The exception is built for its wording only and not thrown. A readable file leaves the
        // message empty.
        unreadable.message = FileError(unreadable.code, "cannot read", path).what();
    }
    return unreadable;
}

}  // namespace

bool Unreadable::NoFile() const {
    return code == ENOENT || code == EISDIR || code == EINVAL;
}

Unreadable SystemFileUnreadable(const std::string& system_file) {
    return Of(system_file, "system file");
}

Unreadable DatabaseFileUnreadable(const std::string& path) {
    return Of(path, "station database");
}

}  // namespace pelerin
