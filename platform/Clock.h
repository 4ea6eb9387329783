// Calendar date-times, their fixed texts, and the clock the run reads and waits on.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace pelerin {

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    auto Key() const { return std::tie(year, month, day, hour, minute, second); }
    bool operator==(const DateTime& o) const { return Key() == o.Key(); }
    bool operator!=(const DateTime& o) const { return Key() != o.Key(); }
    bool operator<(const DateTime& o) const { return Key() < o.Key(); }
    bool operator>(const DateTime& o) const { return o < *this; }
    bool operator<=(const DateTime& o) const { return !(o < *this); }
    bool operator>=(const DateTime& o) const { return !(*this < o); }
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// A day that exists in the Gregorian calendar and a time of day 00:00:00 to 23:59:59.
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second);

// The date-time `seconds` later (or earlier, when negative).
DateTime AddSeconds(const DateTime& t, int64_t seconds);
// Seconds from 01-01-1970 00:00:00 to `t` on the same wall clock, with no zone or summer time.
int64_t WallSeconds(const DateTime& t);

// The local date and time of the machine at `seconds` after 01-01-1970 00:00:00 UTC.
DateTime LocalDateTime(int64_t seconds);
// The Unix seconds of a local date and time of the machine (in the hour a clock is set back,
// the first of the two).
int64_t LocalSeconds(const DateTime& t);
// Unix seconds of `t` read on the wall clock of the time zone `zone` (a name such as
// "Europe/Copenhagen"; empty: the machine's own). A time that summer time skips or repeats is
// placed as LocalSeconds places it. It sets TZ for the moment, so no other thread may read the
// zone.
int64_t ZoneSeconds(const DateTime& t, const std::string& zone);

// A field of a date or time in at least two digits: 5 gives "05".
std::string TwoDigits(int value);
// "14-03-2006"
std::string FormatDate(const DateTime& t);
// "09:30:00"
std::string FormatTime(const DateTime& t);
// "14-03-2006 09:30:00", or the date alone at exactly 00:00:00.
std::string FormatDateTime(const DateTime& t);

class IClock {
  public:
    virtual ~IClock() = default;
    // Milliseconds since some start; wraps after 2^32 ms, so take differences unsigned.
    virtual uint32_t TickCount() = 0;
    // The local date and time of the machine.
    virtual DateTime Now() = 0;
    // Blocks for at most `max_ms` or until one of the pollable handles has input; true when
    // a handle became ready. The test clock advances instead of blocking.
    virtual bool Wait(uint32_t max_ms, const std::vector<int>& handles) = 0;
};

class RealClock : public IClock {
  public:
    uint32_t TickCount() override;
    DateTime Now() override;
    bool Wait(uint32_t max_ms, const std::vector<int>& handles) override;
};

}  // namespace pelerin
