// What keeps a mode from the file it starts from, said as its messages say it.
#pragma once

#include <string>

namespace pelerin {

struct Unreadable {
    int code = 0;  // as FileReadError gives it; 0 when the file can be read
    // "no system file nord.bib", "the system file nord.bib is not a file but a directory", or
    // for a refusal "I/O error 13: cannot read "nord.bib": Permission denied".
    std::string message;

    bool Readable() const { return code == 0; }
    // No file is there to be read (none, or a directory or a device in its place): the
    // system is named wrong, rather than refused.
    bool NoFile() const;
};

Unreadable SystemFileUnreadable(const std::string& system_file);
// The same for the SQLite file of the station database: "no station database nord.sqlite", ...
Unreadable DatabaseFileUnreadable(const std::string& path);

}  // namespace pelerin
