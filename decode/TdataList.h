// The lines of one station, with what the sorters remember about it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/TextList.h"

namespace pelerin {

class TdataList : public TextList {
  public:
    // From the data, or the whole station-list line of the system file.
    std::string StationCode;
    // The last line stored here; empty while none is.
    std::string LastLine;
    // The length every line stored here must have; 0 until the first line sets it.
    size_t LineLength = 0;
    // The station has received its first line.
    bool Seen = false;
};

}  // namespace pelerin
