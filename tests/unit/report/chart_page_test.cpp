// The chart page as text: what each station's row says and marks, the gaps its data carries,
// and the logger's bytes kept from becoming markup.
#include "report/ChartPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "support/TempDir.h"

namespace pelerin {
namespace {

// Noon on the run's day; the ages and the stale marks expected below are counted from here.
const DateTime kRunTime = {2026, 3, 14, 12, 0, 0};
// Marks a value that a line does not carry.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

ChartRow Row(int64_t time, double value) {
    ChartRow row;
    row.time = time;
    // Every value starts as missing and only the first is set, so the first chart, the one
    // DrawnRows reads, is where the row shows.
    for (double& v : row.values) {
        v = kNone;
    }
    row.values[0] = value;
    return row;
}

// Rows every `step` seconds from `start` for `span` seconds, leaving out the offsets
// [hole_from, hole_to).
std::vector<ChartRow> Rows(int64_t start, int64_t span, int64_t step, int64_t hole_from = 0,
                           int64_t hole_to = 0) {
    std::vector<ChartRow> rows;
    for (int64_t t = 0; t <= span; t += step) {
        // The hole includes its start and excludes its end: with a step of 600, the hole 1200 to
        // 1800 drops only the row at 1200 and leaves a spacing of 1200.
        if (t < hole_from || t >= hole_to) {
            // The value changes with the offset and is a real number, so an empty cell in the
            // drawn data can come only from a gap.
            rows.push_back(Row(start + t, static_cast<double>(t % 997) / 10));
        }
    }
    return rows;
}

// Keeps the order of the parts and does not sort, so callers must give them in rising time.
std::vector<ChartRow> Joined(std::vector<std::vector<ChartRow>> parts) {
    std::vector<ChartRow> rows;
    for (auto& part : parts) {
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

ChartStation Station(const std::string& code, std::vector<ChartRow> rows) {
    ChartStation station;
    station.code = code;
    station.in_transfer = true;
    // Without rows there is no last line to read, and last_time stays empty. The time is taken
    // before the rows are moved into the station.
    if (!rows.empty()) {
        DateTime last = AddSeconds({1970, 1, 1, 0, 0, 0}, rows.back().time);
        station.last_time = IsoTimeText(last);
    }
    station.rows = std::move(rows);
    return station;
}

// The times of the drawn rows of the first chart, and of the rows without values.
struct Drawn {
    std::vector<int64_t> times;
    std::vector<int64_t> gaps;
};

// Reads the first chart's data out of the page, in the form ["graf0",start,columns,[cells]. Cells
// are collected as one flat run and then cut into rows. Without such data the test is marked as
// failed and an empty result is returned.
Drawn DrawnRows(const std::string& page) {
    Drawn drawn;
    const size_t begin = page.find("[\"graf0\",");
    if (begin == std::string::npos) {
        ADD_FAILURE() << "no chart data";
        return drawn;
    }
    // Nine characters are the length of the search text, so this points at the start time.
    const char* at = page.c_str() + begin + 9;
    char* end = nullptr;
    const int64_t start = std::strtoll(at, &end, 10);
    const long columns = std::strtol(end + 1, &end, 10);
    at = end + 2;  // ",["
    std::vector<std::optional<double>> cells;
    while (*at != ']') {
        while (*at == ',' || *at == '\n') {
            ++at;
        }
        // An empty value is written as null, which strtod cannot read, so it is taken first and
        // kept as an empty cell.
        if (std::string(at, 4) == "null") {
            cells.emplace_back();
            at += 4;
        } else {
            cells.emplace_back(std::strtod(at, &end));
            at = end;
        }
    }
    // A row is a time offset followed by `columns` values, so the step is columns + 1: with 2
    // columns, rows begin at cells 0, 3 and 6. The condition lets only complete rows through.
    for (size_t i = 0; i + static_cast<size_t>(columns) < cells.size();
         i += static_cast<size_t>(columns) + 1) {
        // Offsets are in seconds from the chart's start; adding it gives times that compare
        // directly with the input rows.
        const int64_t time = start + static_cast<int64_t>(*cells[i]);
        drawn.times.push_back(time);
        if (!cells[i + 1]) {
            drawn.gaps.push_back(time);
        }
    }
    return drawn;
}

struct GapCase {
    const char* legend;
    std::vector<ChartRow> rows;
    std::vector<int64_t> gaps;
};

// A gap is one extra row without values, placed midway between its neighbours so that the curve
// breaks there. The usual spacing is the median, and a spacing must be more than twice that to
// count.
TEST(ChartPage, ASpacingOfMoreThanTwiceTheUsualOneIsDrawnAsAGap) {
    const int64_t day = WallSeconds({2026, 3, 10, 0, 0, 0});
    std::vector<ChartRow> repeated = Rows(day, 3000, 600);
    // Doubles the row at 1200. With the row added at 4500 the spacings are 600, 600, 0, 600, 600,
    // 600 and 1500: the median stays 600, 1500 exceeds 1200, and the gap lies midway between 3000
    // and 4500, at 3750.
    repeated.insert(repeated.begin() + 2, repeated[2]);
    repeated.push_back(Row(day + 4500, 9));
    // In the first case the rows from 36000 to 46200 are missing, so the neighbours are 35400 and
    // 46800 and the gap falls at 41100. In the uneven case the limit is 1200: 900 passes, 2000
    // does not, and the gap is midway between 2700 and 4700.
    const GapCase cases[] = {
        {"ten-minute lines with three hours missing",
         Rows(day, 86400, 600, 36000, 46800),
         {day + (35400 + 46800) / 2}},
        {"two holes",
         Joined(
             {Rows(day, 10800, 600), Rows(day + 18000, 10800, 600), Rows(day + 36000, 3000, 600)}),
         {day + 14400, day + 32400}},
        {"a spacing of exactly twice the usual one", Rows(day, 6000, 600, 1200, 1800), {}},
        {"uneven spacings of 600, 900 and 2000 s, 600 the median: only 2000 is a gap",
         {Row(day, 1), Row(day + 600, 2), Row(day + 1500, 3), Row(day + 2100, 4),
          Row(day + 2700, 5), Row(day + 4700, 6)},
         {day + 3700}},
        {"a line repeated at the same time does not make the usual spacing zero",
         repeated,
         {day + 3750}},
        {"two lines have no usual spacing", {Row(day, 1), Row(day + 86400, 2)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const ChartPageContent page = {"nord", kRunTime, {Station("K01", c.rows)}};
        const Drawn drawn = DrawnRows(ChartPageHtml(page));
        EXPECT_EQ(drawn.gaps, c.gaps);
        // Each gap adds exactly one row and no input row is dropped, the repeated one included.
        EXPECT_EQ(drawn.times.size(), c.rows.size() + c.gaps.size());
    }
}

// `row` is the station's whole line in the table, `section` the paragraphs expected under its
// heading, and `chart` tells whether the element for the chart follows them.
struct StationCase {
    const char* legend;
    ChartStation station;
    std::string row;
    std::vector<const char*> section;  // what its section says besides its code
    bool chart;
};

ChartStation At(const char* last_time, bool in_transfer, StationRunCounts run = {}) {
    ChartStation station;
    station.code = "K01";
    station.in_transfer = in_transfer;
    station.run = run;
    station.last_time = last_time;
    DateTime last;
    // An empty time cannot be read, so the station gets no rows; this is how the case without a
    // line in the database comes about. Otherwise two rows ten minutes apart end at the given
    // time.
    if (ReadIsoTime(last_time, last)) {
        station.rows = {Row(WallSeconds(last) - 600, 1.5), Row(WallSeconds(last), 2.5)};
    }
    return station;
}

ChartStation Judged(ChartStation station, bool silent, std::vector<int> flat, bool ahead,
                    bool jumped = false) {
    StationHealth health;
    health.station = station.code;
    health.silent = silent;
    health.flat_values = std::move(flat);
    health.clock_ahead = ahead;
    health.clock_jump = jumped;
    // Set even when nothing was found, so a station judged well differs from one that At leaves
    // without a judgement.
    station.health = health;
    return station;
}

// `mark` brings its own leading blank, or is empty, and `counts` holds finished cells, so both go
// in as they are. The link points at the section with the same number, station0 for the only
// station.
std::string RowOf(const char* mark, const char* time, const char* age, const char* counts,
                  const char* state = "") {
    return std::string("<tr") + mark + "><td><a href=\"#station0\">K01</a></td><td>" + time +
           "</td><td>" + age + "</td>" + counts + "<td>" + state + "</td></tr>";
}

TEST(ChartPage, EachStationsRowGivesItsLastLineAgeAndCountsAndMarksTheStale) {
    const char* counts =
        "<td class=\"tal\">144</td><td class=\"tal\">2</td><td class=\"tal\">1</td>";
    const char* zeros = "<td class=\"tal\">0</td><td class=\"tal\">0</td><td class=\"tal\">0</td>";
    const char* marked = " class=\"advarsel\"";
    const char* no_data = "<p class=\"advarsel\">Ingen data fra denne målestation</p>";
    // The limits are tested from both sides. Exactly 24 hours is not stale but a minute more is,
    // though both ages read "1 døgn 0 t" because minutes are dropped from a day on. Five minutes
    // ahead of the run is accepted; three hours and one second ahead is marked. Absence from the
    // transfer marks a station whatever its age, here ten minutes.
    const StationCase cases[] = {
        {"an hour old, in this transfer",
         At("2026-03-14 11:00:00", true, {144, 2, 1}),
         RowOf("", "14-03-2026 11:00:00", "1 t 00 min", counts),
         {},
         true},
        {"a day old to the second is not yet stale",
         At("2026-03-13 12:00:00", true),
         RowOf("", "13-03-2026 12:00:00", "1 døgn 0 t", zeros),
         {},
         true},
        {"older than a day",
         At("2026-03-13 11:59:00", true),
         RowOf(marked, "13-03-2026 11:59:00", "1 døgn 0 t", zeros),
         {},
         true},
        {"nothing in this transfer",
         At("2026-03-14 11:50:00", false),
         RowOf(marked, "14-03-2026 11:50:00", "10 min", zeros),
         {no_data},
         true},
        {"no line in the database",
         At("", false),
         RowOf(marked, "", "", zeros),
         {no_data, "<p>Ingen data endnu</p>"},
         false},
        {"a last line after the run's time",
         At("2026-03-14 12:05:00", true),
         RowOf("", "14-03-2026 12:05:00", "-5 min", zeros),
         {},
         true},
        {"a last line more than the margin after the run's time",
         At("2026-03-14 15:00:01", true),
         RowOf(marked, "14-03-2026 15:00:01", "-3 t 00 min", zeros, "loggerens ur går foran"),
         {},
         true},
        {"judged silent",
         Judged(At("2026-03-14 11:00:00", true), true, {}, false),
         RowOf(marked, "14-03-2026 11:00:00", "1 t 00 min", zeros, "tavs"),
         {},
         true},
        {"judged flat in one value",
         Judged(At("2026-03-14 11:00:00", true), false, {3}, false),
         RowOf(marked, "14-03-2026 11:00:00", "1 t 00 min", zeros, "flad: værdi 3"),
         {},
         true},
        {"judged flat in three values with its clock ahead",
         Judged(At("2026-03-14 11:00:00", true), false, {1, 2, 5}, true),
         RowOf(marked, "14-03-2026 11:00:00", "1 t 00 min", zeros,
               "flad: værdi 1, 2 og 5; loggerens ur går foran"),
         {},
         true},
        {"judged with its clock set back or jumped forward",
         Judged(At("2026-03-14 11:00:00", true), false, {}, false, true),
         RowOf(marked, "14-03-2026 11:00:00", "1 t 00 min", zeros, "loggerens ur er stillet om"),
         {},
         true},
        {"judged with its clock ahead after a jump",
         Judged(At("2026-03-14 11:00:00", true), false, {}, true, true),
         RowOf(marked, "14-03-2026 11:00:00", "1 t 00 min", zeros,
               "loggerens ur går foran; loggerens ur er stillet om"),
         {},
         true},
        {"judged and found well",
         Judged(At("2026-03-14 11:00:00", true), false, {}, false),
         RowOf("", "14-03-2026 11:00:00", "1 t 00 min", zeros),
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::string page = ChartPageHtml({"nord", kRunTime, {c.station}});
        // The newlines on both sides make the row match as a complete line, so extra text before
        // or after it fails.
        EXPECT_NE(page.find("\n" + c.row + "\n"), std::string::npos) << page;
        const size_t section = page.find("<section id=\"station0\">\n<h2>K01</h2>\n");
        ASSERT_NE(section, std::string::npos);
        std::string expected;
        for (const char* line : c.section) {
            expected += std::string(line) + "\n";
        }
        if (c.chart) {
            expected += "<div class=\"graf\" id=\"graf0\"></div>\n";
        }
        // The body begins after the heading's line and runs to the end of the section. Comparing
        // all of it also catches a paragraph or a chart that should not be there.
        const size_t body = page.find("\n", page.find("<h2>", section)) + 1;
        EXPECT_EQ(page.substr(body, page.find("</section>", body) - body), expected);
    }
}

TEST(ChartPage, TheLoggersBytesAndTheSystemNameAreTextNotMarkup) {
    ChartStation station = At("2026-03-14 11:00:00", true);
    // One code holds the characters that could open a tag, start an entity or end an attribute,
    // and a byte that is not valid UTF-8 by itself.
    station.code = "<&\"\'\xE6";  // Windows-1252
    const std::string page = ChartPageHtml({"a&b c", kRunTime, {station}});
    EXPECT_NE(page.find("<h1>Grafer for a&amp;b c</h1>"), std::string::npos);
    // The name is escaped by place: in the address & becomes %26 and the blank %20, in the link's
    // text & becomes &amp; and the blank stays.
    EXPECT_NE(page.find("<a href=\"a%26b%20c.html\">Rapport om a&amp;b c</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"a%26b%20crem.html\">"), std::string::npos);
    EXPECT_NE(page.find("<h2>&lt;&amp;&quot;&#39;æ</h2>"), std::string::npos);
    EXPECT_EQ(page.find("<&"), std::string::npos);
    // In UTF-8 æ is the two bytes C3 A6, so a remaining E6 would mean that the code was copied
    // without conversion.
    EXPECT_EQ(page.find('\xE6'), std::string::npos) << "Windows-1252 in a UTF-8 page";
}

TEST(ChartPage, AgesReadInDaysHoursAndMinutes) {
    // Units are cut off, not rounded: 59 seconds is 0 min, and 90061 seconds, a day, an hour and
    // 61 seconds, reads "1 døgn 1 t". A negative age keeps its sign in front.
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {{0, "0 min"},          {59, "0 min"},          {3599, "59 min"},
                 {3600, "1 t 00 min"},  {86399, "23 t 59 min"}, {86400, "1 døgn 0 t"},
                 {90061, "1 døgn 1 t"}, {-300, "-5 min"}};
    for (const auto& c : cases) {
        EXPECT_EQ(AgeText(c.seconds), c.text) << c.seconds;
    }
}

// A machine without the chart library: the page's failure names the package to install.
TEST(ChartPage, AMissingChartLibraryNamesThePackageThatBringsIt) {
    const TempDir library;
    const TempDir pages;
    try {
        // Both directories are empty, so the copy fails on reading its source.
        CopyChartLibrary(library.Path(), pages.Path());
        ADD_FAILURE() << "copied a library that is not there";
    } catch (const FileError& error) {
        // The whole message is compared; 2 is ENOENT, the system's code for a missing file.
        EXPECT_EQ(std::string(error.what()),
                  "I/O error 2: cannot read \"" + library / "dygraph.min.js" +
                      "\": no such file; install the chart library, Debian package "
                      "libjs-dygraphs");
    }
    // The failed copy must not leave an empty target, which would look like an installed library.
    EXPECT_FALSE(pages.Exists("dygraph.min.js"));
}

}  // namespace
}  // namespace pelerin
