/*
 * Checks how a station's recent lines are judged: age, spacing, completeness, silence, resting
 * values and a clock that runs ahead. Lines builds rows on a ten-minute grid that ends at kEnd,
 * and each case picks a value pattern, a gap, settings and the time of the run. JudgeStation has
 * to give all the figures of a case, so a change to one rule shows where it touches another. Two
 * short tests cover too few lines and the text form of flat values.
 */
#include "watch/Health.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace pelerin {
namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kEnd = 1'000'000'000;  // the last line's time in every case

// Ten-minute lines over `span` up to kEnd, but for those `skip` leaves out; value 1 moves,
// value 2 is what `second` gives.
std::vector<HealthRow> Lines(int64_t span, const std::function<double(int64_t)>& second,
                             const std::function<bool(int64_t)>& skip = nullptr) {
    std::vector<HealthRow> rows;
    // Both ends are in, so 13 hours give 13 * 6 + 1 = 79 lines.
    for (int64_t t = kEnd - span; t <= kEnd; t += 10 * kMinute) {
        // An empty std::function counts as false here; calling it would throw.
        if (skip && skip(t)) {
            continue;
        }
        HealthRow row;
        row.time = t;
        for (double& value : row.values) {
            // NaN stands for a value that is missing, so only the first two columns hold figures.
            value = std::numeric_limits<double>::quiet_NaN();
        }
        // Ten minutes are 600 seconds, 5 more than a multiple of 7, so neighbouring lines differ
        // in this column.
        row.values[0] = static_cast<double>(t % 7);
        row.values[1] = second(t);
        rows.push_back(row);
    }
    return rows;
}

double Moving(int64_t t) {
    return static_cast<double>(t % 13);
}
double Resting(int64_t) {
    return 4.5;
}

TEST(JudgeStation, FiguresOfATableOfStations) {
    struct Case {
        const char* legend;
        std::vector<HealthRow> rows;
        // Seconds from the last line to the run; below zero, the last line is dated after the run.
        int64_t run_after_last;
        HealthSettings settings;
        int64_t age;
        double completeness;
        bool silent;
        std::vector<int> flat;
        bool ahead;
    };
    // The logger's clock on UTC, so its wall seconds are Unix seconds.
    HealthSettings plain;
    plain.logger_zone = "UTC";
    HealthSettings utc_plus_one = plain;
    // The sign in Etc names is reversed: Etc/GMT-1 is one hour ahead of UTC.
    utc_plus_one.logger_zone = "Etc/GMT-1";
    HealthSettings rain = plain;
    // The number is the value column counted from 1; 0, as in the next settings, exempts the whole
    // station.
    rain.flat_exempt = {{"K01", 2}};
    HealthSettings whole_station = plain;
    whole_station.flat_exempt = {{"K01", 0}};
    HealthSettings loose = plain;
    loose.flat_tolerance = 0.1;
    // Leaves out 36 lines: the one ten hours back stays, the one four hours back goes.
    const auto gap = [](int64_t t) { return t > kEnd - 10 * kHour && t <= kEnd - 4 * kHour; };
    const auto nearly = [](int64_t t) {
        // Neighbouring lines alternate between 4.55 and 4.45, about as far apart as the loose
        // tolerance of 0.1.
        return 4.5 + ((t / (10 * kMinute)) % 2 == 0 ? 0.05 : -0.05);
    };
    const auto missing_last = [](int64_t t) {
        return t == kEnd ? std::numeric_limits<double>::quiet_NaN() : 4.5;
    };
    // A full day is 24 * 6 = 144 lines, so a run seven hours after the last line misses 42 and
    // gets 102 / 144. On UTC+1 a wall time lies an hour earlier in UTC: 5h30m becomes an age of
    // 6h30m, and 39 lines are missing. The cases close in on the limits: six hours is not yet
    // silent, eleven hours at rest not yet flat, and three hours ahead still within the margin.
    const Case cases[] = {
        {"regular lines, just in",
         Lines(30 * kHour, Moving),
         5 * kMinute,
         plain,
         5 * kMinute,
         1.0,
         false,
         {},
         false},
        {"six hours missing of the last day",
         Lines(30 * kHour, Moving, gap),
         0,
         plain,
         0,
         (144.0 - 36.0) / 144.0,
         false,
         {},
         false},
        {"silent: seven hours without a line",
         Lines(30 * kHour, Moving),
         7 * kHour,
         plain,
         7 * kHour,
         (144.0 - 42.0) / 144.0,
         true,
         {},
         false},
        {"six hours without a line is not yet silent",
         Lines(30 * kHour, Moving),
         6 * kHour,
         plain,
         6 * kHour,
         (144.0 - 36.0) / 144.0,
         false,
         {},
         false},
        {"a value at rest for 13 hours is flat",
         Lines(13 * kHour, Resting),
         0,
         plain,
         0,
         (13.0 * 6 + 1) / 144.0,
         false,
         {2},
         false},
        {"unless it rests by nature",
         Lines(13 * kHour, Resting),
         0,
         rain,
         0,
         (13.0 * 6 + 1) / 144.0,
         false,
         {},
         false},
        {"or the whole station is left out",
         Lines(13 * kHour, Resting),
         0,
         whole_station,
         0,
         (13.0 * 6 + 1) / 144.0,
         false,
         {},
         false},
        {"within the tolerance is flat",
         Lines(13 * kHour, nearly),
         0,
         loose,
         0,
         (13.0 * 6 + 1) / 144.0,
         false,
         {2},
         false},
        {"outside it is not",
         Lines(13 * kHour, nearly),
         0,
         plain,
         0,
         (13.0 * 6 + 1) / 144.0,
         false,
         {},
         false},
        {"a missing value is not flat",
         Lines(13 * kHour, missing_last),
         0,
         plain,
         0,
         (13.0 * 6 + 1) / 144.0,
         false,
         {},
         false},
        {"eleven hours at rest since the station began is not yet flat",
         Lines(11 * kHour, Resting),
         0,
         plain,
         0,
         (11.0 * 6 + 1) / 144.0,
         false,
         {},
         false},
        {"a clock four hours ahead",
         Lines(30 * kHour, Moving),
         -4 * kHour,
         plain,
         -4 * kHour,
         1.0,
         false,
         {},
         true},
        {"a logger on UTC+1: its last line an hour older than its wall clock says, silent",
         Lines(30 * kHour, Moving),
         5 * kHour + 30 * kMinute,
         utc_plus_one,
         6 * kHour + 30 * kMinute,
         (144.0 - 39.0) / 144.0,
         true,
         {},
         false},
        {"the same clock four hours ahead of the run is three by the time",
         Lines(30 * kHour, Moving),
         -4 * kHour,
         utc_plus_one,
         -3 * kHour,
         1.0,
         false,
         {},
         false},
        {"two hours ahead is within the margin",
         Lines(30 * kHour, Moving),
         -2 * kHour,
         plain,
         -2 * kHour,
         1.0,
         false,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // The text is kEnd written as a UTC wall time, so the two have to change together.
        const StationHealth health =
            JudgeStation("K01", "2001-09-09 01:46:40", c.rows, kEnd + c.run_after_last, c.settings);
        EXPECT_EQ(health.station, "K01");
        EXPECT_EQ(health.age_seconds, c.age);
        // The spacing stays at ten minutes even in the case with six hours missing.
        EXPECT_EQ(health.spacing_seconds, 10 * kMinute);
        EXPECT_NEAR(health.completeness, c.completeness, 1e-9);
        EXPECT_EQ(health.silent, c.silent);
        EXPECT_EQ(health.flat_values, c.flat);
        EXPECT_EQ(health.clock_ahead, c.ahead);
    }
}

TEST(JudgeStation, TooFewLinesGiveNoSpacingAndNoShare) {
    std::vector<HealthRow> rows = Lines(10 * kMinute, Resting);
    ASSERT_EQ(rows.size(), 2U);
    const StationHealth health =
        JudgeStation("K01", "2001-09-09 01:46:40", rows, kEnd, HealthSettings{});
    // Spacing 0 means unknown, and a negative completeness means no share, which keeps it apart
    // from a real share of 0.
    EXPECT_EQ(health.spacing_seconds, 0);
    EXPECT_LT(health.completeness, 0);
    EXPECT_TRUE(health.flat_values.empty());
}

TEST(FlatValues, TextBothWays) {
    EXPECT_EQ(FlatValuesText({}), "");
    EXPECT_EQ(FlatValuesText({2, 5}), "2,5");
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(ReadFlatValues("2,5"), (std::vector<int>{2, 5}));
    EXPECT_EQ(ReadFlatValues(""), std::vector<int>{});
}

}  // namespace
}  // namespace pelerin
