/*
 * Runs lists of station lines through the sequence check and compares the lines left and the
 * remarks written with those expected. The check changes the list in place, so the right result is
 * kept apart from it: in fixed rows, in a clean copy built beside a damaged list, or in a copy of
 * the input. The first three tests go through TMonthData with a test clock; the last calls
 * SequenceCheck itself, where the year of each line can be handed over as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "archive/LineFields.h"
#include "archive/MonthData.h"
#include "archive/SequenceCheck.h"
#include "support/Lines.h"
#include "support/TestClock.h"

namespace pelerin {
namespace {

// A station line as the sorters file it, with seconds.
std::string L(const char* sequence, const char* date_time, const char* values = " 0012.3 ") {
    return std::string("K01 ") + sequence + " " + date_time + values;
}

// First of a pair of remarks: the unreadable line itself follows as the next one, and the random
// test relies on this to collect the lines named.
const char kUnreadable[] = "Dato tid eller udsnr fejl ";

struct CheckCase {
    const char* legend;
    std::vector<std::string> lines;
    std::vector<std::string> kept;
    std::vector<std::string> remarks;
    // Gives the year for lines that carry none. The row with 31 December sets it to 1 January 2007
    // 00:30, so the step from 31-12 to 01-01 has to be read as going forward into the new year.
    DateTime now = {2007, 3, 14, 12, 0, 0};
};

// A line identical to the one before it is a duplicate, and a line no later than the last one kept
// is out of order. After 0101 at 10:10, the lines at 09:00, 09:05 and 10:10 go under one remark,
// and 0102 at 10:20 is then compared with 0101, so no gap is seen.
TEST(CheckSequence, RemarksAndCleansAsTheRowsSay) {
    const std::string a = L("0001", "14-03 10:00:00");
    const std::string b = L("0002", "14-03 10:10:00");
    // Closes many of the rows. The last line is not examined, so c gets the line before it
    // examined while its own number raises nothing: 0001 followed by 0003 brings no remark there.
    const std::string c = L("0003", "14-03 10:20:00");
    const std::string u = L("0051", "xx-03 09:05:00");
    // After 9999 comes 0001, so 9999 to 0000 is a gap, while 0005 to 0001 is a restart. A line
    // with an unreadable number goes on with the number and time before it: 00x2 after 0041 counts
    // as 41 at 10:00:00, so the steps to it and from it to 0043 are both gaps. A line with only
    // its date unreadable keeps its own number, so 0002 leads to 0003 without one. Where there is
    // no earlier time to go on with, the remark shows a question mark.
    const CheckCase cases[] = {
        {"one line", {a}, {a}, {}},
        {"two lines are never compared",
         {L("0001", "14-03 10:00:00"), L("0005", "14-03 10:10:00")},
         {L("0001", "14-03 10:00:00"), L("0005", "14-03 10:10:00")},
         {}},
        {"a gap in the last line is not examined",
         {a, b, L("0004", "14-03 10:20:00")},
         {a, b, L("0004", "14-03 10:20:00")},
         {}},
        {"a line after it brings the gap",
         {a, b, L("0004", "14-03 10:20:00"), L("0005", "14-03 10:30:00")},
         {a, b, L("0004", "14-03 10:20:00"), L("0005", "14-03 10:30:00")},
         {"Hul i data     : 0002  14-03-2007 10:10:00 - 0004  14-03-2007 10:20:00"}},
        {"9999 is followed by 0001",
         {L("9999", "14-03 10:00:00"), L("0001", "14-03 10:10:00"), c},
         {L("9999", "14-03 10:00:00"), L("0001", "14-03 10:10:00"), c},
         {}},
        {"9999 followed by 0000 is a gap",
         {L("9999", "14-03 10:00:00"), L("0000", "14-03 10:10:00"), c},
         {L("9999", "14-03 10:00:00"), L("0000", "14-03 10:10:00"), c},
         {"Hul i data     : 9999  14-03-2007 10:00:00 - 0000  14-03-2007 10:10:00"}},
        {"0000 is followed by 0001",
         {L("0000", "14-03 10:00:00"), L("0001", "14-03 10:10:00"), c},
         {L("0000", "14-03 10:00:00"), L("0001", "14-03 10:10:00"), c},
         {}},
        {"a restart at 0001",
         {L("0005", "14-03 10:00:00"), L("0001", "14-03 10:10:00"), c},
         {L("0005", "14-03 10:00:00"), L("0001", "14-03 10:10:00"), c},
         {"Genstart       : 14-03-2007 10:10:00"}},
        {"a restart at midnight shows the date alone",
         {L("0005", "14-03 23:50:00"), L("0001", "15-03 00:00:00"), c},
         {L("0005", "14-03 23:50:00"), L("0001", "15-03 00:00:00"), c},
         {"Genstart       : 15-03-2007"}},
        {"a gap at midnight shows the date alone",
         {L("0005", "14-03 23:50:00"), L("0007", "15-03 00:00:00"), c},
         {L("0005", "14-03 23:50:00"), L("0007", "15-03 00:00:00"), c},
         {"Hul i data     : 0005  14-03-2007 23:50:00 - 0007  15-03-2007"}},
        {"a duplicate is removed", {a, a, b, c}, {a, b, c}, {"Data dublet  " + a}},
        {"three identical lines leave one",
         {a, a, a, b, c},
         {a, b, c},
         {"Data dublet  " + a, "Data dublet  " + a}},
        {"identical last two lines both stay", {a, b, b}, {a, b, b}, {}},
        {"same time, other values: no duplicate, and a gap",
         {L("0005", "14-03 10:00:00", " 0001.0 "), L("0005", "14-03 10:00:00", " 0002.0 "),
          L("0006", "14-03 10:10:00"), L("0007", "14-03 10:20:00")},
         {L("0005", "14-03 10:00:00", " 0001.0 "), L("0005", "14-03 10:00:00", " 0002.0 "),
          L("0006", "14-03 10:10:00"), L("0007", "14-03 10:20:00")},
         {"Hul i data     : 0005  14-03-2007 10:00:00 - 0005  14-03-2007 10:00:00"}},
        {"lines earlier than or as early as the one before are dropped under one remark",
         {L("0100", "14-03 10:00:00"), L("0101", "14-03 10:10:00"), L("0050", "14-03 09:00:00"),
          L("0051", "14-03 09:05:00"), L("0052", "14-03 10:10:00"), L("0102", "14-03 10:20:00")},
         {L("0100", "14-03 10:00:00"), L("0101", "14-03 10:10:00"), L("0102", "14-03 10:20:00")},
         {"Koks i data : " + L("0050", "14-03 09:00:00")}},
        {"out-of-order lines up to the end all go",
         {L("0100", "14-03 10:00:00"), L("0101", "14-03 10:10:00"), L("0050", "14-03 09:00:00"),
          L("0051", "14-03 09:05:00")},
         {L("0100", "14-03 10:00:00"), L("0101", "14-03 10:10:00")},
         {"Koks i data : " + L("0050", "14-03 09:00:00")}},
        {"31 December is followed by 1 January",
         {L("0100", "31-12 23:50:00"), L("0101", "01-01 00:00:00"), L("0102", "01-01 00:10:00")},
         {L("0100", "31-12 23:50:00"), L("0101", "01-01 00:00:00"), L("0102", "01-01 00:10:00")},
         {},
         {2007, 1, 1, 0, 30, 0}},
        {"an unreadable date-time stays, the time before it goes on",
         {a, L("0002", "3x-03 10:10:00"), L("0003", "14-03 10:05:00"), L("0004", "14-03 10:30:00")},
         {a, L("0002", "3x-03 10:10:00"), L("0003", "14-03 10:05:00"), L("0004", "14-03 10:30:00")},
         {kUnreadable, L("0002", "3x-03 10:10:00")}},
        {"an unreadable sequence number goes on with the number before it",
         {L("0041", "14-03 10:00:00"), L("00x2", "14-03 10:10:00"), L("0043", "14-03 10:20:00"),
          L("0044", "14-03 10:30:00")},
         {L("0041", "14-03 10:00:00"), L("00x2", "14-03 10:10:00"), L("0043", "14-03 10:20:00"),
          L("0044", "14-03 10:30:00")},
         {kUnreadable, L("00x2", "14-03 10:10:00"),
          "Hul i data     : 0041  14-03-2007 10:00:00 - 00x2  14-03-2007 10:00:00",
          "Hul i data     : 00x2  14-03-2007 10:00:00 - 0043  14-03-2007 10:20:00"}},
        {"an empty line in the middle stays",
         {L("0041", "14-03 10:00:00"), "", L("0042", "14-03 10:10:00"), c},
         {L("0041", "14-03 10:00:00"), "", L("0042", "14-03 10:10:00"), c},
         {kUnreadable, "", "Hul i data     : 0041  14-03-2007 10:00:00 -   14-03-2007 10:00:00"}},
        {"an unreadable first line leaves nothing to compare the second with",
         {"\xE6\xF8\xE5", L("0007", "14-03 09:00:00"), L("0009", "14-03 10:20:00"),
          L("0010", "14-03 10:30:00")},
         {"\xE6\xF8\xE5", L("0007", "14-03 09:00:00"), L("0009", "14-03 10:20:00"),
          L("0010", "14-03 10:30:00")},
         {kUnreadable, "\xE6\xF8\xE5",
          "Hul i data     : 0007  14-03-2007 09:00:00 - 0009  14-03-2007 10:20:00"}},
        {"a first line with a number but no date-time",
         {L("0006", "99-99 10:00:00"), L("0008", "14-03 10:10:00"), c, L("0004", "14-03 10:30:00")},
         {L("0006", "99-99 10:00:00"), L("0008", "14-03 10:10:00"), c, L("0004", "14-03 10:30:00")},
         {kUnreadable, L("0006", "99-99 10:00:00"),
          "Hul i data     : 0006  ? - 0008  14-03-2007 10:10:00",
          "Hul i data     : 0008  14-03-2007 10:10:00 - 0003  14-03-2007 10:20:00"}},
        {"an unreadable line among out-of-order lines goes with them, its remark stays",
         {L("0100", "14-03 10:00:00"), L("0101", "14-03 10:10:00"), L("0050", "14-03 09:00:00"), u,
          L("0052", "14-03 09:10:00"), L("0102", "14-03 10:20:00"), c},
         {L("0100", "14-03 10:00:00"), L("0101", "14-03 10:10:00"), L("0102", "14-03 10:20:00"), c},
         {"Koks i data : " + L("0050", "14-03 09:00:00"), kUnreadable, u}},
        {"lines too short for any field",
         {"K", "K01 0", "K01 0002 1", "K01 0003 14-03 10:2"},
         {"K", "K01 0", "K01 0002 1", "K01 0003 14-03 10:2"},
         {kUnreadable, "K", kUnreadable, "K01 0", kUnreadable, "K01 0002 1",
          "Hul i data     : 0  ? - 0002  ?"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.legend);
        TestClock clock(row.now);
        TMonthData month_data(clock);
        LineList lines = LinesOf(row.lines);
        // The check has to empty the list it is given: this text is in no row's remarks and would
        // fail the comparison if it stayed.
        LineList remarks{"left from before"};
        month_data.CheckSequence(lines, remarks);
        EXPECT_EQ(Texts(lines), row.kept);
        EXPECT_EQ(Texts(remarks), row.remarks);
    }
}

// Ten-second data over many days, months and sequence-number wraps, with every third line
// followed by a copy of itself or by a line from the hour before.
TEST(CheckSequence, RemovesEveryDamagedLineOfALongListAndKeepsTheOthersInOrder) {
    TestClock clock({2007, 6, 1, 0, 0, 0});
    TMonthData month_data(clock);
    std::vector<std::string> clean;
    LineList lines;
    // Starting on 2 January keeps the lines from the hour before inside the same year: the first
    // of them, at i = 3, falls on 1 January 23:00:30.
    const DateTime start{2007, 1, 2, 0, 0, 0};
    const int count = 30000;
    int damaged = 0;
    for (int i = 0; i < count; ++i) {
        const DateTime t = AddSeconds(start, 10 * i);
        char line[64];
        // The number returns to 0001 at i = 9999, 19998 and 29997, and none of these turns may
        // bring a remark.
        std::snprintf(line, sizeof line, "K01 %04d %02d-%02d %02d:%02d:%02d 0012.3 ", i % 9999 + 1,
                      t.day, t.month, t.hour, t.minute, t.second);
        clean.push_back(line);
        lines.Add(line);
        // Every third line, 10000 in all, gets a damaged one after it: a copy where i is even, an
        // earlier line numbered 0007 where i is odd. The second condition keeps damage off the end
        // of the list, where the last line is not examined and would stay.
        if (i % 3 == 0 && i + 1 < count) {
            ++damaged;
            if (i % 2 == 0) {
                lines.Add(line);
            } else {
                const DateTime e = AddSeconds(t, -3600);
                std::snprintf(line, sizeof line, "K01 %04d %02d-%02d %02d:%02d:%02d 0012.3 ", 7,
                              e.day, e.month, e.hour, e.minute, e.second);
                lines.Add(line);
            }
        }
    }
    LineList remarks;
    month_data.CheckSequence(lines, remarks);
    EXPECT_EQ(Texts(lines), clean);
    // One remark for each damaged line. Good lines stand between them, so no two share a remark,
    // and a gap wrongly seen at a turn of the numbers or after a removed line would raise the
    // count.
    EXPECT_EQ(remarks.Count(), static_cast<size_t>(damaged));
}

// Damaged lines of every kind: nothing throws or reads out of bounds, the lines that stay
// keep their order, and no line that can't be read is lost unless an identical line stays.
TEST(CheckSequence, GarbageKeepsOrderAndRemarksEveryUnreadableLine) {
    // The fixed seed lets a failing round come back when the same build is run again.
    std::mt19937 random(20070314);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        LineList lines;
        std::string previous = L("0001", "14-03 10:00:00");
        for (int i = 0; i < 300; ++i) {
            char text[64];
            // Hours reach 24 and minutes and seconds 60, one past what a clock shows, so odd times
            // turn up even in lines left whole. Random numbers and times also make gaps and
            // out-of-order lines common.
            std::snprintf(text, sizeof text, "K01 %04d 14-03 %02d:%02d:%02d 0012.3 ", pick(10000),
                          pick(25), pick(61), pick(61));
            std::string line = text;
            // Of the six values one repeats the line before, one overwrites a byte, one cuts the
            // line short, possibly to nothing, and three leave it whole. The repeated line may
            // itself be damaged.
            switch (pick(6)) {
                case 0:
                    line = previous;
                    break;
                case 1:
                    line[static_cast<size_t>(pick(static_cast<int>(line.size())))] =
                        static_cast<char>(pick(256));
                    break;
                case 2:
                    line.resize(static_cast<size_t>(pick(static_cast<int>(line.size()))));
                    break;
                default:
                    break;
            }
            lines.Add(line);
            previous = line;
        }
        const std::vector<std::string> input = Texts(lines);
        TestClock clock;
        TMonthData month_data(clock);
        LineList remarks;
        ASSERT_NO_THROW(month_data.CheckSequence(lines, remarks));

        const std::vector<std::string> kept = Texts(lines);
        // The kept lines must be a subsequence of the input. `at` only moves forward and steps
        // past each match: with input A, B, A the kept lines B, A match at 1 and 2, while A, A, B
        // would run off the end and fail.
        size_t at = 0;
        for (const auto& line : kept) {
            while (at < input.size() && input[at] != line) {
                ++at;
            }
            ASSERT_LT(at, input.size()) << "out of order or invented: " << line;
            ++at;
        }
        // Every line but the last is examined, so every unreadable one among them is named.
        std::multiset<std::string> named;
        const std::vector<std::string> remark_lines = Texts(remarks);
        // Reads each heading together with the line after it. Writing the bound as i + 1 also
        // covers an empty list, where size() - 1 would wrap round to a huge number.
        for (size_t i = 0; i + 1 < remark_lines.size(); ++i) {
            if (remark_lines[i] == kUnreadable) {
                named.insert(remark_lines[i + 1]);
            }
        }
        std::multiset<std::string> unreadable;
        for (size_t i = 0; i + 1 < input.size(); ++i) {
            int number = 0;
            DateTime time;
            if (!ReadSequenceNumber(SequenceText(input[i]), number) ||
                !ReadDateTime(DateTimeText(input[i]), 2006, time)) {
                unreadable.insert(input[i]);
            }
        }
        for (const auto& line : unreadable) {
            // Counted, not just looked up: a text that stands twice among the unreadable lines
            // needs two remarks.
            EXPECT_GE(named.count(line), unreadable.count(line)) << "not named: " << line;
        }
    }
}

// Lines bound for a file of 2027 whose years the filing knows: a line of another year is
// compared by its full date, so it pushes no line of the file's year out, while the file's
// own lines are read as the file has them.
TEST(CheckSequence, ComparesALineOfAnotherYearThanItsFilesByItsFullDate) {
    // Read without years, the dates go back from 31 May to 1 May. With 2026 and 2027 known that is
    // a step forward, and only the gap from 0002 to 8761 is remarked; without them 8761, 8762 and
    // 8763 are all out of order and go under one remark.
    const std::string may_a = L("0001", "30-05 10:00:00");
    const std::string may_b = L("0002", "31-05 10:00:00");
    const std::string may_c = L("8761", "01-05 10:00:00");
    const std::string may_d = L("8762", "02-05 10:00:00");
    const std::string may_e = L("8763", "03-05 10:00:00");
    struct Case {
        const char* legend;
        std::vector<std::string> lines;
        std::vector<int> years;  // none: the check knows no years
        std::vector<std::string> kept;
        std::vector<std::string> remarks;
    };
    // In the last row 8761 follows 0002 as it does in the first, but there it is the last line and
    // so not examined, and no gap is remarked.
    const Case cases[] = {
        {"May of the year before, then the file's own May",
         {may_a, may_b, may_c, may_d, may_e},
         {2026, 2026, 2027, 2027, 2027},
         {may_a, may_b, may_c, may_d, may_e},
         {"Hul i data     : 0002  31-05-2026 10:00:00 - 8761  01-05-2027 10:00:00"}},
        {"the same lines without their years: the file's May is out of order",
         {may_a, may_b, may_c, may_d, may_e},
         {},
         {may_a, may_b},
         {"Koks i data : " + may_c}},
        {"lines of the file's year alone read as the design reads them",
         {may_c, may_d, may_e, L("8764", "04-05 10:00:00")},
         {2027, 2027, 2027, 2027},
         {may_c, may_d, may_e, L("8764", "04-05 10:00:00")},
         {}},
        {"a duplicate of another year is a duplicate still",
         {may_a, may_a, may_b, may_c},
         {2026, 2026, 2026, 2027},
         {may_a, may_b, may_c},
         {"Data dublet  " + may_a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        TestClock clock({2027, 6, 15, 12, 0, 0});
        LineList lines = LinesOf(c.lines);
        // One tag for each line, in the same order. A case without years leaves this empty and
        // passes a null pointer instead.
        LineTags tags;
        for (const int year : c.years) {
            tags.push_back({static_cast<int16_t>(year), false});
        }
        LineList remarks;
        std::vector<RemovedLine> removed;
        SequenceCheck(lines, remarks, clock, c.years.empty() ? nullptr : &tags, 2027, &removed)
            .Run();
        EXPECT_EQ(Texts(lines), c.kept);
        EXPECT_EQ(Texts(remarks), c.remarks);
        // Each line taken out is reported in `removed`, and its tag has to go with it: a tag left
        // behind would give the lines after it the year of another line.
        EXPECT_EQ(removed.size(), c.lines.size() - c.kept.size());
        if (!c.years.empty()) {
            EXPECT_EQ(tags.size(), lines.Count());
        }
    }
}

}  // namespace
}  // namespace pelerin
