// Texts for the pages written in UTF-8: the logger's bytes and the operator's names made safe
// to stand in HTML, and in a link.
#pragma once

#include <string>

namespace pelerin {

// Windows-1252 bytes as UTF-8 text of an HTML element or attribute: markup characters become
// references, and control characters, which no page shows, the replacement character.
std::string HtmlText(const std::string& cp1252);

// The same for a text that is UTF-8 already (as the station database holds lines).
std::string HtmlTextOfUtf8(const std::string& utf8);

// The same for a name of the file system, such as a system's (NameToUtf8).
std::string HtmlTextOfName(const std::string& name);

// A relative link to the file `path` (a name, or a path with "/"), every byte but letters,
// digits, "-", ".", "_", "~" and "/" written as %XX, ready to stand in an attribute.
std::string LinkTo(const std::string& path);

}  // namespace pelerin
