/*
 * Adds up per station what a run filed, refused and remarked. Both entry points find their record
 * through Of, which creates one at first mention, so the list keeps that order. Counts accumulate
 * over repeated calls.
 */
#include "app/RunTally.h"

#include <string_view>

namespace pelerin {

namespace {

constexpr size_t kCodeLength = 3;

bool IsMarker(char c) {
    return c == '<' || c == '>';
}

}  // namespace

// The reference lasts only until the next call that adds a station, since push_back may move the
// vector's elements.
RunTally::Station& RunTally::Of(const std::string& code) {
    for (Station& station : stations_) {
        if (station.code == code) {
            return station;
        }
    }
    stations_.push_back({code, false, {}});
    return stations_.back();
}

void RunTally::TakeStations(const StationTable& stations, const LineList& error_list) {
    filed_ = true;
    for (size_t i = 0; i < stations.Count(); ++i) {
        Station& station = Of(stations[i].StationCode);
        station.counts.filed += stations[i].Count();
        station.in_transfer = station.in_transfer || !stations[i].Empty();
    }
    // A line refused for its date keeps its marker before the station code; the others
    // begin with the code.
    for (const std::string_view text : error_list.Lines()) {
        // Only stations already listed can match; the break counts a line once.
        for (Station& station : stations_) {
            const bool plain = text.substr(0, kCodeLength) == station.code;
            const bool marked =
                !text.empty() && IsMarker(text[0]) && text.substr(1, kCodeLength) == station.code;
            // An empty or shorter code could otherwise equal the start of a short line.
            if (station.code.size() == kCodeLength && (plain || marked)) {
                ++station.counts.refused;
                break;
            }
        }
    }
}

void RunTally::TakeRemarks(const std::string& code, const LineList& remarks) {
    Of(code).counts.remarks += remarks.Count();
}

}  // namespace pelerin
