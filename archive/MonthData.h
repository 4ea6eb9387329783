// The station archive: year archives, month files and the continuity checks.
#pragma once

namespace pelerin {

class TMonthData {
  public:
    TMonthData() = default;
};

}  // namespace pelerin
