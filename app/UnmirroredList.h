// The year directories owed to the station database: every one a filing has touched since the
// database was last brought into line. A run adds its directories before it files and the
// mirror that commits clears the list, so whatever comes between (a kill, a database away, a
// catch-up that files into two years) the next mirror still reaches them all.
#pragma once

#include <string>
#include <vector>

namespace pelerin {

// "SYSTEM.bib.unmirrored", beside the system file: one directory a line, relative to the
// system file's directory as the database names it.
std::string UnmirroredListName(const std::string& system_name);

// The directories on the list, as paths from the current directory; none without a list.
// Throws FileError.
std::vector<std::string> UnmirroredDirectories(const std::string& system_name);

// Puts the directories on the list; it is saved whole, and only when that changes it. Throws
// FileError.
void OweDirectories(const std::string& system_name, const std::vector<std::string>& directories);

// Once a mirror of every directory on the list has committed. Throws FileError.
void ClearUnmirrored(const std::string& system_name);

}  // namespace pelerin
