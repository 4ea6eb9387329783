// The lines of one station, with what the sorters remember about it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "text/LineList.h"

namespace pelerin {

class TdataList : public LineList {
  public:
    // From the data, or the whole station-list line of the system file.
    std::string StationCode;
    // The length every line stored here must have; 0 until the first line sets it.
    size_t LineLength = 0;
    // The station has received its first line.
    bool Seen = false;

    // The last line stored here; empty while none is.
    std::string_view LastLine() const { return Empty() ? std::string_view() : Lines().back(); }

    // `line` is the last line stored here again.
    bool RepeatsLastLine(std::string_view line) const {
        const std::string_view last = LastLine();
        if (line.size() != last.size()) {
            return false;
        }
        // Lines of one station mostly differ in their sequence number, places 4 to 7: a word
        // compared there settles most of them without comparing the whole line.
        if (line.size() >= 8 && std::memcmp(line.data() + 4, last.data() + 4, 4) != 0) {
            return false;
        }
        return line == last;
    }
};

}  // namespace pelerin
