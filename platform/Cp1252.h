// Windows-1252 is the encoding of every file; terminals and windows get UTF-8.
#pragma once

#include <string>

namespace pelerin {

std::string Cp1252ToUtf8(const std::string& text);

// UTF-8 back to Windows-1252, for texts typed in this source (which is UTF-8) that must reach
// files byte for byte. Characters without a Windows-1252 byte become "?".
std::string Utf8ToCp1252(const std::string& text);

}  // namespace pelerin
