// Lists of lines from and to plain strings, for the rows of a test.
#pragma once

#include <string>
#include <vector>

#include "text/LineList.h"

namespace pelerin {

inline LineList LinesOf(const std::vector<std::string>& texts) {
    LineList list;
    for (const auto& text : texts) {
        list.Add(text);
    }
    return list;
}

inline std::vector<std::string> Texts(const LineList& list) {
    return {list.Lines().begin(), list.Lines().end()};
}

}  // namespace pelerin
