// The year a line was recorded in. Lines carry day and month only; the run that receives a
// line knows the rest from its own clock. The filing, the year notes, the station database,
// the clock-ahead warning and the rebuild all ask this one rule.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Clock.h"

namespace pelerin {

// How far after the run's own time a line may lie and still count as recorded ahead of it
// (a logger clock that runs fast) rather than in the year before (a logger read late).
constexpr int kDaysAheadAtMost = 31;

// The latest year that dates day `day` of month `month` no more than kDaysAheadAtMost days
// after `run`. A 29 February of a year without one counts as 1 March.
int RecordedYear(int month, int day, const DateTime& run);

// The same from the line's date-time (characters 10 to 23); `otherwise` when it gives no day
// and month that can be read.
int RecordedYear(std::string_view line, const DateTime& run, int otherwise);

// The line's full date-time in the year the rule gives; false when it cannot be read.
bool RecordedDateTime(std::string_view line, const DateTime& run, DateTime& value);

// The rule for one run, made once: the year of a line from its day and month, for the millions
// of lines of a large transfer.
class YearRule {
  public:
    explicit YearRule(const DateTime& run);
    int YearOf(std::string_view line, int otherwise) const;
    // The line's day, month and year; false when they cannot be read.
    bool DayOf(std::string_view line, int& year, int& month, int& day) const;

  private:
    DateTime run_;
    // By month and day, 1 to 12 and 1 to 31.
    int years_[13][32] = {};
};

// Lines dated after a moment, by the rule: what a logger whose clock runs ahead sends. Most
// lines are told apart by their day alone.
class AheadCheck {
  public:
    AheadCheck(const DateTime& run, const DateTime& limit);
    // True, with the line's date-time, for a line dated after the limit.
    bool IsAhead(std::string_view line, DateTime& when) const;

  private:
    YearRule rule_;
    DateTime run_;
    DateTime limit_;
};

}  // namespace pelerin
