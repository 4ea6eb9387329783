// Station codes and file names are the logger's bytes, Windows-1252, as the lines are; the
// database holds them in UTF-8, as it holds the lines, so PostgreSQL takes a byte of 0x80 or
// more and SQLite holds valid text. Systems and directories are names of the file system,
// held as they are shown: as they are when they are UTF-8, as on Linux.
#pragma once

#include <string>

#include "text/Cp1252.h"

namespace pelerin {

inline std::string ToColumn(const std::string& cp1252) {
    return Cp1252ToUtf8(cp1252);
}

// Back to the bytes of the files. A text that an earlier pelerin kept as the bytes themselves
// comes back as it is.
inline std::string FromColumn(const std::string& utf8) {
    std::string cp1252;
    return Utf8ToCp1252(utf8, cp1252) ? cp1252 : utf8;
}

// A system or a directory as the database holds it. It comes back as held; where two spellings
// on the disk could be meant (a folder named in Windows-1252), the mirror asks the disk.
inline std::string NameColumn(const std::string& name) {
    return NameToUtf8(name);
}

// A name as NameColumn holds it, from the spelling of an earlier pelerin, which read every
// name as Windows-1252 (a system "vest-ø" held as "vest-Ã¸"); a name it held as NameColumn
// does comes back as it is, unless it is a spelling of that kind itself.
inline std::string RespelledName(const std::string& held) {
    std::string bytes;
    return Utf8ToCp1252(held, bytes) ? NameColumn(bytes) : held;
}

}  // namespace pelerin
