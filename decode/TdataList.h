// The lines of one station, with what the sorters remember about it.
#pragma once

#include <cstddef>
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
};

}  // namespace pelerin
