// What a run did with each station's lines, for the chart page: lines filed, lines refused
// and remarks, per station in the order the run met them.
#pragma once

#include <string>
#include <vector>

#include "decode/StationTable.h"
#include "report/ChartPage.h"
#include "text/LineList.h"

namespace pelerin {

class RunTally {
  public:
    struct Station {
        std::string code;
        bool in_transfer = false;  // the transfer brought it lines
        StationRunCounts counts;
    };

    // The station table after a processing pass, and the lines it refused.
    void TakeStations(const StationTable& stations, const LineList& error_list);
    void TakeRemarks(const std::string& code, const LineList& remarks);

    const std::vector<Station>& Stations() const { return stations_; }
    // A processing pass got as far as filing.
    bool Filed() const { return filed_; }

  private:
    Station& Of(const std::string& code);

    std::vector<Station> stations_;
    bool filed_ = false;
};

}  // namespace pelerin
