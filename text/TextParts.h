// Tests of a text's characters and parts, alike whatever the locale.
#pragma once

#include <string_view>

namespace pelerin {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

inline bool StartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

}  // namespace pelerin
