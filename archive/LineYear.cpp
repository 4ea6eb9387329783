/*
 * Finds the year of a line that gives only day and month, by measuring against the run's time.
 * RecordedYear holds the rule; YearRule works it out once for each day and month and then answers
 * from a table, and AheadCheck uses that table to drop most lines before it reads a full
 * date-time. The table belongs to one run, so another run needs a new object.
 */
#include "archive/LineYear.h"

#include <tuple>

#include "archive/LineFields.h"

namespace pelerin {

namespace {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;
// A leap year, so that every day and month a line can give is read.
constexpr int kAnyLeapYear = 2000;

// Midnight at the start of the day, so the time of day a line gives plays no part in choosing its
// year.
int64_t DaySeconds(int year, int month, int day) {
    if (month == 2 && day == 29 && !IsLeapYear(year)) {
        month = 3;
        day = 1;
    }
    return WallSeconds(DateTime{year, month, day, 0, 0, 0});
}

}  // namespace

int RecordedYear(int month, int day, const DateTime& run) {
    const int64_t latest = WallSeconds(run) + kDaysAheadAtMost * kSecondsPerDay;
    // Tries next year, then the run's own, and otherwise falls to the year before. For a run on 20
    // December 2026 the latest moment is 20 January 2027, so 10-01 is of 2027; for one on 10
    // January 2026 it is 10 February, so 31-12 is of 2025.
    for (int year = run.year + 1; year > run.year - 1; --year) {
        if (DaySeconds(year, month, day) <= latest) {
            return year;
        }
    }
    return run.year - 1;
}

int RecordedYear(std::string_view line, const DateTime& run, int otherwise) {
    DateTime t;
    if (!ReadDateTime(DateTimeText(line), kAnyLeapYear, t)) {
        return otherwise;
    }
    return RecordedYear(t.month, t.day, run);
}

bool RecordedDateTime(std::string_view line, const DateTime& run, DateTime& value) {
    DateTime t;
    if (!ReadDateTime(DateTimeText(line), kAnyLeapYear, t)) {
        return false;
    }
    const int year = RecordedYear(t.month, t.day, run);
    // Read again in its own year: a 29 February of a year without one is no date.
    return ReadDateTime(DateTimeText(line), year, value);
}

YearRule::YearRule(const DateTime& run) : run_(run) {
    for (int month = 1; month <= 12; ++month) {
        // Days that do not exist, such as 31-02, get an entry too, but DayOf refuses them before
        // it looks here.
        for (int day = 1; day <= 31; ++day) {
            years_[month][day] = RecordedYear(month, day, run);
        }
    }
}

bool YearRule::DayOf(std::string_view line, int& year, int& month, int& day) const {
    // "dd-mm" at characters 10 to 14, as the decoder writes every line; anything else is
    // read the slow way.
    const auto digit = [&line](size_t at) { return line[at] >= '0' && line[at] <= '9'; };
    if (line.size() >= 14 && digit(9) && digit(10) && line[11] == '-' && digit(12) && digit(13)) {
        day = (line[9] - '0') * 10 + (line[10] - '0');
        month = (line[12] - '0') * 10 + (line[13] - '0');
        // Measured in a leap year so that 29-02 passes. The time of day is not looked at on this
        // path, whereas the slow way refuses a line whose time cannot be read.
        if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(kAnyLeapYear, month)) {
            return false;
        }
        year = years_[month][day];
        return true;
    }
    DateTime t;
    if (!ReadDateTime(DateTimeText(line), kAnyLeapYear, t)) {
        return false;
    }
    year = RecordedYear(t.month, t.day, run_);
    month = t.month;
    day = t.day;
    return true;
}

int YearRule::YearOf(std::string_view line, int otherwise) const {
    int year = 0;
    int month = 0;
    int day = 0;
    return DayOf(line, year, month, day) ? year : otherwise;
}

AheadCheck::AheadCheck(const DateTime& run, const DateTime& limit)
    : rule_(run), run_(run), limit_(limit) {}

bool AheadCheck::IsAhead(std::string_view line, DateTime& when) const {
    int year = 0;
    int month = 0;
    int day = 0;
    // A day before the limit's cannot be ahead, whatever its time. The limit's own day goes on to
    // the full reading.
    if (!rule_.DayOf(line, year, month, day) ||
        std::make_tuple(year, month, day) <
            std::make_tuple(limit_.year, limit_.month, limit_.day)) {
        return false;
    }
    DateTime t;
    // Strictly after: a line dated exactly at the limit is not ahead.
    if (!RecordedDateTime(line, run_, t) || !(t > limit_)) {
        return false;
    }
    when = t;
    return true;
}

}  // namespace pelerin
