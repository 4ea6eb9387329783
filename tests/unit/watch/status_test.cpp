/*
 * Feeds hand-built station and run histories to JudgeStatus and checks the level and text it
 * returns. The helpers make healthy stations and newest-first run lists, all measured back from
 * one fixed check time, so no result depends on the real clock. The first test changes one
 * condition per row and looks at the summary line alone. The second mixes several problems in one
 * input and compares the whole output, byte for byte.
 */
#include "watch/Status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelerin {
namespace {

constexpr int64_t kNow = 1'800'000'000;  // Unix seconds of the check
constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

StationHealth Station(const std::string& code, int64_t age) {
    StationHealth station;
    station.station = code;
    // The same text whatever the age, so the two need not agree; cases that want an old or undated
    // station change the age or clear this.
    station.last_time = "2027-01-15 08:00:00";
    station.age_seconds = age;
    station.spacing_seconds = 10 * kMinute;
    station.completeness = 1;
    return station;
}

// `count` runs an hour apart by an hourly schedule, the last one ended `ago` before the check
// with `last_status`, the earlier ones completed; the latest first, as the history gives them.
std::vector<RunRecord> Hourly(int count, int64_t ago, int last_status = 0) {
    std::vector<RunRecord> runs;
    for (int i = 0; i < count; ++i) {
        RunRecord run;
        run.system = "nord";
        // Hourly(5, 10 * kMinute) gives ends at 10m, 1h10m, 2h10m, 3h10m and 4h10m before the
        // check.
        run.ended = kNow - ago - i * kHour;
        run.started = run.ended - 2 * kMinute;
        run.exit_status = i == 0 ? last_status : 0;
        // The schedule travels with each run, so even a list of one run carries its interval.
        run.period_seconds = kHour;
        runs.push_back(run);
    }
    return runs;
}

// Runs by hand a minute apart, the last ended `ago` before the check, then `before`.
std::vector<RunRecord> ByHand(int count, int64_t ago, std::vector<RunRecord> before = {}) {
    std::vector<RunRecord> runs;
    for (int i = 0; i < count; ++i) {
        RunRecord run;
        run.system = "nord";
        run.ended = kNow - ago - i * kMinute;
        // period_seconds is left untouched here, which is what sets a run by hand apart from one
        // made by Hourly.
        run.started = run.ended - 30;
        runs.push_back(run);
    }
    // Appending keeps the list newest first only if `before` ended earlier than the oldest run by
    // hand, which is `ago` plus count - 1 minutes back.
    runs.insert(runs.end(), before.begin(), before.end());
    return runs;
}

std::string FirstLine(const StatusReport& report) {
    // Without a newline find gives npos, and substr then returns the whole output.
    return report.output.substr(0, report.output.find('\n'));
}

TEST(Status, JudgesStationsAndRuns) {
    StationHealth flat = Station("K02", 10 * kMinute);
    flat.flat_values = {2, 5};
    StationHealth ahead = Station("K02", -4 * kHour);
    ahead.clock_ahead = true;
    StationHealth jumped = Station("K02", 10 * kMinute);
    jumped.clock_jump = true;
    StationHealth undated = Station("K02", 0);
    // The age of 0 alone would look fresh; the empty time is what must raise the warning.
    undated.last_time.clear();
    const struct {
        const char* legend;
        StationHealth k02;
        std::vector<RunRecord> runs;
        StatusLevel level;
        // Matched as a substring: a closing " |" also proves that nothing more follows before the
        // performance data.
        const char* summary;  // what the summary line says after "nord: "
    } cases[] = {
        {"fresh", Station("K02", 10 * kMinute), Hourly(50, 10 * kMinute), StatusLevel::kOk,
         "2 stations report; last completed run 10m ago |"},
        {"silent past the warning", Station("K02", 7 * kHour), Hourly(50, 10 * kMinute),
         StatusLevel::kWarning, "K02 silent for 7h; last completed run 10m ago |"},
        {"silent exactly the warning", Station("K02", 6 * kHour), Hourly(50, 10 * kMinute),
         StatusLevel::kOk, "2 stations report;"},
        {"silent past the critical", Station("K02", 2 * kDay + 3 * kHour + 5),
         Hourly(50, 10 * kMinute), StatusLevel::kCritical, "K02 silent for 2d3h;"},
        {"flat values", flat, Hourly(50, 10 * kMinute), StatusLevel::kWarning,
         "K02 values 2, 5 flat;"},
        {"clock ahead", ahead, Hourly(50, 10 * kMinute), StatusLevel::kWarning, "K02 clock ahead;"},
        {"clock set back or jumped forward by the last run's lines", jumped,
         Hourly(50, 10 * kMinute), StatusLevel::kWarning, "K02 clock jumped;"},
        {"no dated line", undated, Hourly(50, 10 * kMinute), StatusLevel::kWarning,
         "K02 without a dated line;"},
        {"runs late", Station("K02", 10 * kMinute), Hourly(50, 3 * kHour), StatusLevel::kWarning,
         "2 stations report; last completed run 3h ago, runs come every 1h"},
        {"runs stopped", Station("K02", 10 * kMinute), Hourly(50, 4 * kHour + 1),
         StatusLevel::kCritical, "last completed run 4h ago, runs come every 1h"},
        {"the last run failed", Station("K02", 10 * kMinute), Hourly(50, 10 * kMinute, 69),
         StatusLevel::kWarning,
         "last completed run 1h10m ago; last run failed with status 69 (the logger never "
         "answered)"},
        {"a silent station ends a run with 66, and it completed", Station("K02", 10 * kMinute),
         Hourly(50, 10 * kMinute, 66), StatusLevel::kOk, "last completed run 10m ago |"},
        {"no run completed in the history", Station("K02", 10 * kMinute),
         [] {
             std::vector<RunRecord> runs = Hourly(5, 10 * kMinute, 69);
             // Hourly puts its status on the newest run only, so the others are failed here. The
             // oldest ended 4h10m ago and started 2 minutes earlier, hence the 4h12m expected
             // below.
             for (RunRecord& run : runs) {
                 run.exit_status = 69;
             }
             return runs;
         }(),
         StatusLevel::kCritical,
         "no completed run in the last 5 runs, the first 4h12m ago, runs come every 1h"},
        {"one scheduled run: its schedule judges it", Station("K02", 10 * kMinute),
         Hourly(1, 9 * kHour), StatusLevel::kCritical,
         "last completed run 9h ago, runs come every 1h"},
        {"runs by hand a minute apart after the scheduled ones change nothing",
         Station("K02", 10 * kMinute), ByHand(4, 50 * kMinute, Hourly(2, 2 * kHour)),
         StatusLevel::kOk, "2 stations report; last completed run 50m ago |"},
        {"runs by hand only: not judged", Station("K02", 10 * kMinute), ByHand(5, 9 * kHour),
         StatusLevel::kOk,
         "last completed run 9h ago; runs not judged (no scheduled run in the history)"},
        {"no run",
         Station("K02", 10 * kMinute),
         {},
         StatusLevel::kOk,
         "no run in the history, runs not judged |"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        StatusInput input;
        input.system = "nord";
        // K01 is healthy in each case, so any problem comes from K02 or the runs, and "2 stations
        // report" counts both.
        input.stations = {Station("K01", 5 * kMinute), c.k02};
        input.runs = c.runs;
        input.now = kNow;
        const StatusReport report = JudgeStatus(input);
        EXPECT_EQ(report.level, c.level);
        // Indexed by the level's numeric value, so the order must follow StatusLevel: OK 0,
        // WARNING 1, CRITICAL 2.
        const char* const words[] = {"OK", "WARNING", "CRITICAL"};
        const std::string line = FirstLine(report);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(
            line.rfind(std::string("PELERIN ") + words[static_cast<int>(c.level)] + " - nord: ", 0),
            0u)
            << line;
        EXPECT_NE(line.find(c.summary), std::string::npos) << line;
    }
}

// The summary names the critical K03 and K05 before K01, though K01 comes first in the input, and
// folds the remaining two problems into a count. The station lines below it keep the input order.
TEST(Status, OutputNamesTheWorstFirstAndLabelsTheDataSafely) {
    StatusInput input;
    input.system = "nord";
    input.now = kNow;
    // Replaces the default limits; they reappear in seconds as 7200 and 36000 beside each
    // station's age.
    input.limits = {2 * kHour, 10 * kHour};
    StationHealth flat = Station("K01", 5 * kMinute);
    flat.flat_values = {3};
    flat.completeness = 0.955;
    // In the quoted label the quote, equals sign, semicolon, space and bar each become an
    // underscore, five in all. The readable line replaces only the bar, which would otherwise
    // start the performance data. In both, byte F8 comes out as the UTF-8 pair C3 B8.
    StationHealth odd = Station("K'=; |\xF8", 3 * kHour);  // a code no logger should send
    // A negative completeness leaves the percentage out of this station's line.
    odd.completeness = -1;
    // K04 is one second over the warning limit: it counts as silent although its age prints as a
    // plain 2h. With K03, K05 and the odd code that makes 'silent'=4.
    input.stations = {flat, odd, Station("K03", 11 * kHour), Station("K04", 2 * kHour + 1),
                      Station("K05", 12 * kHour)};
    input.runs = Hourly(4, 20 * kMinute);
    // The bar in the logged line must come out as an underscore too.
    input.runs[0].last_line = "filed 3 stations | 0 refused";
    const StatusReport report = JudgeStatus(input);
    EXPECT_EQ(report.level, StatusLevel::kCritical);
    // The run limits follow from the hourly schedule, not from input.limits: 7200 and 14400 are
    // two and four times 3600.
    EXPECT_EQ(report.output,
              "PELERIN CRITICAL - nord: K03 silent for 11h; K05 silent for 12h; K01 value 3 flat; "
              "2 more stations with problems; last completed run 20m ago | "
              "'K01_age'=300s;7200;36000;; 'K_____\xC3\xB8_age'=10800s;7200;36000;; "
              "'K03_age'=39600s;7200;36000;; 'K04_age'=7201s;7200;36000;; "
              "'K05_age'=43200s;7200;36000;; 'last_completed_run_age'=1200s;7200;14400;; "
              "'stations'=5;;;0; 'silent'=4;;;0;\n"
              "K01: last line 2027-01-15 08:00:00, 5m ago, 96% complete, value 3 flat, WARNING\n"
              "K'=; _\xC3\xB8: last line 2027-01-15 08:00:00, 3h ago, silent for 3h, WARNING\n"
              "K03: last line 2027-01-15 08:00:00, 11h ago, 100% complete, silent for 11h, "
              "CRITICAL\n"
              "K04: last line 2027-01-15 08:00:00, 2h ago, 100% complete, silent for 2h, WARNING\n"
              "K05: last line 2027-01-15 08:00:00, 12h ago, 100% complete, silent for 12h, "
              "CRITICAL\n"
              "runs: 4 in the history, usual interval 1h, last completed run 20m ago, last run "
              "ended 20m ago with status 0 (completed): filed 3 stations _ 0 refused\n");
}

}  // namespace
}  // namespace pelerin
