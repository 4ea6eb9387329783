// Windows-1252 is the encoding of every file and of the logger's bytes; terminals and windows
// get UTF-8. Names the file system holds (a system, its directories, any path) are the
// operator's, in UTF-8 as Linux keeps them, and are shown as they are.
#pragma once

#include <string>

namespace pelerin {

std::string Cp1252ToUtf8(const std::string& text);

// The bytes that Cp1252ToUtf8 makes `utf8` of; false, and `cp1252` unset, for a text that is
// not UTF-8 or holds a character Windows-1252 lacks.
bool Utf8ToCp1252(const std::string& utf8, std::string& cp1252);

// Whether the text is UTF-8 in its shortest form, without surrogates.
bool IsUtf8(const std::string& text);

// A name as the file system holds it: as it is when it is UTF-8, and otherwise read as
// Windows-1252 (a folder copied from Windows with its names' bytes).
std::string NameToUtf8(const std::string& name);

// A text in which such names stand beside Windows-1252 bytes (a message that names a path and
// a station): each UTF-8 character as it is, every other byte read as Windows-1252.
std::string MixedToUtf8(const std::string& text);

}  // namespace pelerin
