// Windows-1252 is the encoding of every file; terminals and windows get UTF-8.
#pragma once

#include <string>

namespace pelerin {

std::string Cp1252ToUtf8(const std::string& text);

// The bytes that Cp1252ToUtf8 makes `utf8` of; false, and `cp1252` unset, for a text that is
// not UTF-8 or holds a character Windows-1252 lacks.
bool Utf8ToCp1252(const std::string& utf8, std::string& cp1252);

}  // namespace pelerin
