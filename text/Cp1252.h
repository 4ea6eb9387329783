// Windows-1252 is the encoding of every file; terminals and windows get UTF-8.
#pragma once

#include <string>

namespace pelerin {

std::string Cp1252ToUtf8(const std::string& text);

}  // namespace pelerin
