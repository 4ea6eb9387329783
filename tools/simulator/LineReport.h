// What the program on the other side made of the line: "9600 8N1 raw".
#pragma once

#include <string>

namespace pelerin::simulator {

// The settings of the terminal behind the pseudo-terminal master `fd`.
std::string DescribeLine(int fd);

}  // namespace pelerin::simulator
