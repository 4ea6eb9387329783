/*
 * Turns calendar fields into second counts and back, formats them, and reads and waits on the
 * system clock. Plain arithmetic goes through a day number: AddSeconds makes one number of the
 * fields, adds to it and splits the sum again, knowing no zone. Conversions to and from Unix
 * seconds leave the zone rules to localtime_r and mktime. ZoneSeconds borrows that second path by
 * changing the TZ of the whole process and putting it back before it returns.
 */
#include "platform/Clock.h"

#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/UniqueFd.h"

namespace pelerin {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 01-01-1970: the year becomes 1969, era 4, yoe 369, doy 306 and doe 135080, so
    // 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    // Division rounds toward zero, so a negative day number is lowered first to land in the era
    // below it.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        // With 0 days in an impossible month, IsValidDate refuses every day of it.
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

int64_t WallSeconds(const DateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

DateTime AddSeconds(const DateTime& t, int64_t seconds) {
    int64_t total = WallSeconds(t) + seconds;
    int64_t days = total / 86400;
    int64_t rest = total % 86400;
    // The remainder takes the sign of the total. One second before 01-01-1970 gives days 0 and
    // rest -1, which become -1 and 86399: 31-12-1969 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    DateTime out;
    CivilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

std::string FormatDate(const DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.day, t.month, t.year);
    return text;
}

std::string FormatTime(const DateTime& t) {
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string FormatDateTime(const DateTime& t) {
    if (t.hour == 0 && t.minute == 0 && t.second == 0) {
        return FormatDate(t);
    }
    return FormatDate(t) + " " + FormatTime(t);
}

uint32_t RealClock::TickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The sum is made in 64 bits, so only this cast drops anything: 4294967301 ms gives 5.
    return static_cast<uint32_t>(ms);
}

DateTime LocalDateTime(int64_t seconds) {
    const auto at = static_cast<time_t>(seconds);
    tm local{};
    ::localtime_r(&at, &local);
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
}

int64_t LocalSeconds(const DateTime& t) {
    tm local{};
    // struct tm counts years from 1900 and months from 0, so March 2006 is 106 and 2.
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    // A negative value makes mktime find out itself whether summer time applies on that date; 0
    // would claim standard time.
    local.tm_isdst = -1;
    return static_cast<int64_t>(::mktime(&local));
}

int64_t ZoneSeconds(const DateTime& t, const std::string& zone) {
    if (zone.empty()) {
        return LocalSeconds(t);
    }
    // mktime knows only the process's zone, so TZ names the other one for this call.
    const char* const before = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv pointed to; afterwards `before` is only
    // compared with null.
    const std::string kept = before != nullptr ? before : "";
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
    const int64_t seconds = LocalSeconds(t);
    if (before != nullptr) {
        ::setenv("TZ", kept.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    return seconds;
}

DateTime RealClock::Now() {
    return LocalDateTime(::time(nullptr));
}

bool RealClock::Wait(uint32_t max_ms, const std::vector<int>& handles) {
    std::vector<pollfd> fds;
    fds.reserve(handles.size());
    for (const int fd : handles) {
        fds.push_back(pollfd{fd, POLLIN, 0});
    }
    const int ready =
        RetryOnEintr([&] { return ::poll(fds.data(), fds.size(), static_cast<int>(max_ms)); });
    // A timeout (0) and a failed poll (-1) both give false. poll also counts a handle that hung up
    // or is in error, so true does not promise bytes to read.
    return ready > 0;
}

}  // namespace pelerin
