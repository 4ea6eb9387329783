// Station codes, system, directory and file names are the files' bytes, Windows-1252, as the
// lines are; the database holds them in UTF-8, as it holds the lines, so PostgreSQL takes a
// byte of 0x80 or more and SQLite holds valid text.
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

}  // namespace pelerin
