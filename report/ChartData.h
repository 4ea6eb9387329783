// A station's readings as its chart draws them, and the texts of time that stand beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace pelerin {

// A line holds at most this many values.
constexpr int kChartValues = 8;

struct ChartRow {
    int64_t time = 0;                  // wall seconds (WallSeconds)
    double values[kChartValues] = {};  // NaN where the line has no such value
};

// "YYYY-MM-DD HH:MM:SS", as the station database gives times; false for anything else.
bool ReadIsoTime(const std::string& text, DateTime& time);
std::string IsoTimeText(const DateTime& time);

// The median spacing of the rows' times, each row after the one before it in time; 0 with
// fewer than two such spacings.
int64_t UsualInterval(const std::vector<ChartRow>& rows);

// An age in Danish, in UTF-8: "12 min", "5 t 03 min", "3 døgn 5 t"; negative for a time
// after the run's own.
std::string AgeText(int64_t seconds);

// Older than this, a station is marked on the pages.
constexpr int64_t kStaleAfterSeconds = 24 * 60 * 60;

}  // namespace pelerin
