// The chart page after process-only runs of the real program: drawn by a real browser from
// disk, and left as it was, with a word why, where a run cannot write it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "browser_support.h"
#include "platform/Clock.h"
#include "report/ChartPage.h"
#include "report/RunHistory.h"
#include "store_support.h"

namespace pelerin {
namespace {

// Encoder lines of a station every ten minutes of March 2026 from day `first_day` for `days`
// days, with two values that follow the time of day. The lines of days [hole_from, hole_to)
// are left out, their sequence numbers too, so the continuity check sees the gap.
std::string TenMinuteLines(const std::string& code, int first_day, int days, int hole_from = 0,
                           int hole_to = 0) {
    std::string script;
    int sequence = 1;
    for (int day = first_day; day < first_day + days; ++day) {
        for (int minute = 0; minute < 24 * 60; minute += 10, ++sequence) {
            if (day >= hole_from && day < hole_to) {
                continue;
            }
            const double phase = (day * 24 * 60 + minute) * 2 * M_PI / (24 * 60);
            char line[96];
            std::snprintf(line, sizeof line, "%s %04d %02d-03 %02d:%02d +%d/1/6 %+d/2/1\n",
                          code.c_str(), sequence, day, minute / 60, minute % 60,
                          static_cast<int>(2000 + 800 * std::sin(phase)),
                          static_cast<int>(500 * std::cos(phase)));
            script += line;
        }
    }
    return script;
}

// Milliseconds of a wall-clock time, as the page hands times to its charts.
std::string Ms(const DateTime& t) {
    return std::to_string(WallSeconds(t) * 1000);
}

// A system of four configured stations, one of them without data and one whose code is
// markup and a Windows-1252 letter.
const char kOddCode[] = "<&\xE6";

void PrepareFourStations(const TempDir& dir) {
    dir.Write("sys.bib", SystemFile({"data/", "ttyS0,9600", "", "", "26123", "", "K01", "K02",
                                     "K03", kOddCode}));
    std::filesystem::create_directories(dir / "data/rawdata");
    std::filesystem::create_directories(dir / "data/pakdata");
    const std::string script = TenMinuteLines("K01", 1, 5, 3, 4) + TenMinuteLines("K02", 1, 5) +
                               "K02 0999 31-02 12:00 +1/1/6 +1/2/1\n" +
                               TenMinuteLines("<&\\xE6", 1, 2);
    dir.Write("data/pakdata/PakData.123", encoder::EncodeScript(script));
}

// The cells of a table row of the probe but the age, which the run's time decides, and the
// state, which the run's judgment does.
std::string WithoutAge(const std::string& row) {
    std::vector<std::string> cells;
    std::stringstream in(row);
    for (std::string cell; std::getline(in, cell, '|');) {
        cells.push_back(cell);
    }
    if (cells.size() > 2) {
        cells[2] = "*";
        cells.resize(7);  // an empty state is no cell of getline's
        cells[6] = "*";
    }
    std::string out;
    for (const std::string& cell : cells) {
        out += (out.empty() ? "" : "|") + cell;
    }
    return out;
}

TEST(ChartPageInABrowser, EveryStationWithDataDrawsItsChartAndAGapIsAGap) {
    TempDir dir;
    PrepareFourStations(dir);
    const ProcessResult run = RunPelerin(dir, {"sys", "P"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Messages(run.err), "");
    for (const char* library : {"dygraph.min.js", "dygraph.min.css"}) {
        std::ifstream in(std::string("/usr/share/javascript/dygraphs/") + library,
                         std::ios::binary);
        EXPECT_EQ(dir.Read(library), std::string(std::istreambuf_iterator<char>(in), {}))
            << library << " beside the page";
    }

    const std::string gap = Ms({2026, 3, 3, 12, 0, 0});
    const std::string solid = Ms({2026, 3, 2, 12, 0, 0});
    const BrowserView view =
        ViewWithProbe(dir.Path(), "sysgraf.html", "{\"K01\": [" + gap + ", " + solid + "]}");
    if (!view.why_not.empty()) {
        GTEST_SKIP() << view.why_not;
    }
    for (const std::string& line : view.probe) {
        std::printf("  probe: %s\n", line.c_str());
    }
    EXPECT_EQ(view.console, std::vector<std::string>{});
    EXPECT_EQ(ProbeLines(view, "errors"), std::vector<std::string>{"0 "});

    const std::vector<std::string> stations = ProbeLines(view, "station");
    ASSERT_EQ(stations.size(), 4U);
    const char* codes[] = {"K01 ", "K02 ", "K03 ", "%3C%26%C3%A6 "};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(codes[i]);
        ASSERT_EQ(stations[i].rfind(codes[i], 0), 0U) << stations[i];
        const std::string drawn = stations[i].substr(std::strlen(codes[i]));
        if (i == 2) {
            EXPECT_EQ(drawn, "no-chart") << "K03 has no data";
        } else {
            ASSERT_EQ(drawn.rfind("series-pixels ", 0), 0U) << drawn;
            EXPECT_GT(std::stol(drawn.substr(14)), 100) << "the chart is drawn";
        }
    }
    const std::vector<std::string> columns = ProbeLines(view, "column");
    ASSERT_EQ(columns.size(), 2U);
    EXPECT_EQ(columns[0], "K01 " + gap + " 0") << "nothing is drawn across the day without lines";
    EXPECT_GT(std::stol(columns[1].substr(4 + solid.size() + 1)), 0) << "the day before is drawn";

    std::vector<std::string> rows;
    for (const std::string& row : ProbeLines(view, "row")) {
        rows.push_back(WithoutAge(row));
    }
    // Every last line is of March, long before the run: all marked.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "advarsel K01|05-03-2026%2023%3A50%3A00|*|576|0|1|*",
                        "advarsel K02|05-03-2026%2023%3A50%3A00|*|720|1|0|*",
                        "advarsel K03||*|0|0|0|*",
                        "advarsel %3C%26%C3%A6|02-03-2026%2023%3A50%3A00|*|288|0|0|*",
                    }));
}

struct LeftCase {
    const char* legend;
    std::vector<std::string> options;
    std::function<void(const TempDir&)> spoil;
    int exit_code;
    std::string err;  // a line of standard error, or the start of one
};

// A run that cannot write the page says so in one line, and the page of the run before stays.
TEST(ChartPage, ARunThatCannotWriteItLeavesThePageBeforeAndSaysSo) {
    const LeftCase cases[] = {
        {"the database turned off", {"--database", "none"}, [](const TempDir&) {}, 0, kNoChartPage},
        {"a database that is no database",
         {},
         [](const TempDir& dir) { dir.Write("sys.sqlite", std::string(4096, 'x')); },
         79,
         "pelerin: the files are filed; the station database is behind: "},
        {"a page that cannot be saved",
         {},
         [](const TempDir& dir) {
             std::filesystem::rename(dir / "sysgraf.html", dir / "kept.html");
             std::filesystem::create_directory(dir / "sysgraf.html");
         },
         74,
         "pelerin: the files are filed; sysgraf.html is left as it was: I/O error 21"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        PrepareSystem(dir);
        WriteTransfer(dir, {R("K01", "0001", "14-03", "09:30", 1)});
        ASSERT_EQ(RunPelerin(dir, {"sys", "P"}).exit_code, 0);
        c.spoil(dir);
        const Tree before = ReadTree(dir.Path());
        // The page, or where the case put it aside.
        const auto page_of = [&dir] {
            return dir.Read(dir.Exists("kept.html") ? "kept.html" : "sysgraf.html");
        };
        const std::string page = page_of();
        WriteTransfer(dir, {R("K01", "0002", "14-03", "09:40", 2)});
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"sys", "P"});
        const ProcessResult run = RunPelerin(dir, arguments);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_NE(("\n" + run.err).find("\n" + c.err), std::string::npos) << run.err;
        EXPECT_EQ(page_of(), page);
        EXPECT_NE(ReadTree(dir.Path()), before) << "the files are filed all the same";
    }
}

// A run's page written at kPageWritten by the run that started at kPageRun, runs every hour:
// one station whose two values span 0 to 10 and 0 to 1000, and three that the last judgment
// found silent, flat and ahead.
constexpr int64_t kPageRun = 1773489600;  // 14-03-2026 12:00:00 UTC
constexpr int64_t kPageWritten = kPageRun + 60;
constexpr int64_t kHour = 3600;

void WriteWatchedPage(const TempDir& dir) {
    ChartPageContent page;
    page.system_name = "nord";
    page.run_time = {2026, 3, 14, 12, 1, 0};
    page.run_started = kPageRun;
    page.run_ended = kPageWritten;
    page.usual_interval = kHour;
    const char* codes[] = {"K01", "K02", "K03", "K04"};
    for (const char* code : codes) {
        ChartStation station;
        station.code = code;
        station.in_transfer = true;
        station.last_time = "2026-03-14 11:50:00";
        for (int i = 0; i <= 143; ++i) {
            ChartRow row;
            row.time = WallSeconds({2026, 3, 13, 12, 0, 0}) + int64_t{i} * 600;
            for (double& v : row.values) {
                v = std::nan("");
            }
            const double phase = i * 2 * M_PI / 144;
            row.values[0] = 5 + 5 * std::sin(phase);
            if (station.code == "K01") {
                row.values[1] = 500 + 500 * std::cos(phase);
            }
            station.rows.push_back(row);
        }
        page.stations.push_back(station);
    }
    StationHealth silent, flat, ahead;
    silent.silent = true;
    flat.flat_values = {1};
    ahead.clock_ahead = true;
    page.stations[1].health = silent;
    page.stations[2].health = flat;
    page.stations[3].health = ahead;
    CopyChartLibrary("/usr/share/javascript/dygraphs", dir.Path());
    dir.Write("nordgraf.html", ChartPageHtml(page));
}

RunRecord RunAt(int64_t started, int status, const std::string& line) {
    RunRecord run;
    run.started = started;
    run.ended = started + 30;
    run.exit_status = status;
    run.last_line = line;
    return run;
}

struct WatchCase {
    const char* legend;
    bool sidecar;
    int64_t now;  // Unix seconds of the viewer's clock
    std::vector<std::string> browser;
    std::vector<std::string> says;
};

TEST(ChartPageInABrowser, TellsOfTheRunsSinceItsOwnAndOfItsAgeAndDrawsEachValueOnItsOwnScale) {
    // The sidecar as the run two hours after the page's wrote it: the run between completed.
    const int64_t sidecar_written = kPageRun + 2 * kHour + 60;
    const std::string failure = "cannot open /dev/ttyS0: </script><b>busy</b>";
    const std::string runs =
        RunsScript({RunAt(kPageRun + 2 * kHour, 69, failure), RunAt(kPageRun + kHour, 0, "filed"),
                    RunAt(kPageRun, 0, "filed"), RunAt(kPageRun - kHour, 74, "an earlier failure")},
                   kHour, sidecar_written);
    const std::string runs_since = "2 kørsler siden denne side: 1 fejlede. Seneste kørsel: " +
                                   RunTimeText(kPageRun + 2 * kHour) + ".";
    const std::string failed =
        RunTimeText(kPageRun + 2 * kHour) + " fejlede med status 69: " + failure;
    const auto stale = [](int64_t since) {
        return "Siden er forældet: ingen kørsel siden " + RunTimeText(since) +
               ", og kørslerne kommer normalt hver 1 t 00 min.";
    };
    const WatchCase cases[] = {
        {"a run failed after the page's own", true, sidecar_written + 60, {}, {runs_since, failed}},
        {"no sidecar: nothing of later runs", false, kPageWritten + 60, {}, {}},
        {"no sidecar, seen two intervals after the page", false, kPageWritten + 2 * kHour, {}, {}},
        {"no sidecar, seen two intervals and a minute after the page",
         false,
         kPageWritten + 2 * kHour + 60,
         {},
         {stale(kPageWritten)}},
        {"the sidecar's run keeps the page from being stale that long",
         true,
         sidecar_written + 2 * kHour,
         {},
         {runs_since, failed}},
        {"stale two intervals and a minute after the sidecar's run",
         true,
         sidecar_written + 2 * kHour + 60,
         {},
         {stale(sidecar_written), runs_since, failed}},
        {"a narrow window", true, sidecar_written, {"--window-size=360,800"}, {runs_since, failed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        WriteWatchedPage(dir);
        if (c.sidecar) {
            dir.Write("nordruns.js", runs);
        }
        const BrowserView view = ViewWithProbe(
            dir.Path(), "nordgraf.html", "{}",
            "Date.now = function () { return " + std::to_string(c.now) + "000; };", c.browser);
        if (!view.why_not.empty()) {
            GTEST_SKIP() << view.why_not;
        }
        EXPECT_EQ(view.console, std::vector<std::string>{});
        EXPECT_EQ(ProbeLines(view, "errors"), std::vector<std::string>{"0 "});
        EXPECT_EQ(ProbeLines(view, "sidecar"),
                  std::vector<std::string>{c.sidecar ? "loaded" : "missing"});
        EXPECT_EQ(ProbeLines(view, "says"), c.says);
        EXPECT_EQ(ProbeLines(view, "overflow"), std::vector<std::string>{"0"})
            << "the page reaches beyond the window's width";
        if (!c.browser.empty()) {
            continue;
        }
        // Each value on a scale of its own range: the one of 0 to 10 is not flattened by
        // the one of 0 to 1000.
        std::vector<std::pair<double, double>> ranges;
        for (const std::string& line : ProbeLines(view, "range")) {
            if (line.rfind("K01 ", 0) == 0) {
                std::stringstream in(line.substr(4));
                int value = 0;
                double low = 0, high = 0;
                in >> value >> low >> high;
                ranges.emplace_back(low, high);
            }
        }
        ASSERT_EQ(ranges.size(), 2U);
        EXPECT_LE(ranges[0].first, 0.1);
        EXPECT_GE(ranges[0].second, 9.9);
        EXPECT_LT(ranges[0].second, 20) << "the first value is drawn on the second's scale";
        EXPECT_LE(ranges[1].first, 0.1);
        EXPECT_GE(ranges[1].second, 999);
        std::vector<std::string> states;
        for (const std::string& row : ProbeLines(view, "row")) {
            states.push_back(row.substr(row.rfind('|') + 1));
        }
        EXPECT_EQ(states, (std::vector<std::string>{"", "tavs", "flad%3A%20v%C3%A6rdi%201",
                                                    "loggerens%20ur%20g%C3%A5r%20foran"}));
    }
}

}  // namespace
}  // namespace pelerin
