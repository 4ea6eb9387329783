#include "store/LineRow.h"

#include <gtest/gtest.h>

namespace pelerin {
namespace {

struct LineCase {
    const char* legend;
    std::string line;
    int year;
    std::string time;
    std::optional<int> sequence;
    std::vector<std::optional<double>> values;
    std::optional<int> status;
    bool whole;  // the fields do not give the line back
};

TEST(LineRow, ReadsTheFieldsOfALineAsTheRowsSay) {
    const LineCase cases[] = {
        {"values and status",
         "K01 0123 14-03 09:30 0123.4 -05.67 10100101",
         2026,
         "2026-03-14 09:30:00",
         123,
         {123.4, -5.67},
         0xA5,
         false},
        {"seconds, no status, signs and points of every kind",
         "K01 9999 31-12 23:59:58 +234.5-.12345 012345 +12345 ",
         2025,
         "2025-12-31 23:59:58",
         9999,
         {234.5, -0.12345, 12345, 12345},
         std::nullopt,
         false},
        {"no values, status only",
         "K01 0001 01-01 00:00 00000001",
         2026,
         "2026-01-01 00:00:00",
         1,
         {},
         1,
         false},
        {"29 February in a year that has none",
         "K01 0001 29-02 12:00 0001.0 ",
         2026,
         "",
         1,
         {1.0},
         std::nullopt,
         true},
        {"a line cut short", "K01 00", 2026, "", 0, {}, std::nullopt, true},
        {"a value that is no number",
         "K01 0002 14-03 09:30 00x23.4 ",
         2026,
         "2026-03-14 09:30:00",
         2,
         {std::nullopt},
         std::nullopt,
         true},
        {"a layout that is none: no values read",
         "K01 0002 14-03 09:30 0123.4",
         2026,
         "2026-03-14 09:30:00",
         2,
         {},
         std::nullopt,
         true},
        {"a station code other than the file's",
         "K02 0001 14-03 09:30 0123.4 ",
         2026,
         "2026-03-14 09:30:00",
         1,
         {123.4},
         std::nullopt,
         true},
        {"a sequence number that is not four digits",
         "K01   12 14-03 09:30 0123.4 ",
         2026,
         "2026-03-14 09:30:00",
         12,
         {123.4},
         std::nullopt,
         true},
        {"a value with blanks of its own",
         "K01 0001 14-03 09:30   23.4 ",
         2026,
         "2026-03-14 09:30:00",
         1,
         {23.4},
         std::nullopt,
         true},
        {"an hour of one digit",
         "K01 0001 14-03 9:30  0123.4 ",
         2026,
         "2026-03-14 09:30:00",
         1,
         {123.4},
         std::nullopt,
         true},
        {"a minus before zero, kept as the line has it",
         "K01 0001 14-03 09:30 -000.0 -00.00 ",
         2026,
         "2026-03-14 09:30:00",
         1,
         {-0.0, -0.0},
         std::nullopt,
         false},
        {"more values than the row has columns",
         "K01 0001 14-03 09:30 +1.000 +2.000 +3.000 +4.000 +5.000 +6.000 +7.000 +8.000 +9.000 ",
         2026,
         "2026-03-14 09:30:00",
         1,
         {1, 2, 3, 4, 5, 6, 7, 8},
         std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const LineRow row = ReadLineRow(c.line, c.year, "K01");
        EXPECT_EQ(row.line, c.line);
        EXPECT_EQ(row.Time(), c.time);
        EXPECT_EQ(row.sequence, c.sequence);
        for (int i = 0; i < kValueColumns; ++i) {
            const auto wanted = static_cast<size_t>(i) < c.values.size()
                                    ? c.values[static_cast<size_t>(i)]
                                    : std::nullopt;
            const std::optional<double> value =
                row.values[i] ? std::optional<double>(ValueNumber(*row.values[i])) : std::nullopt;
            EXPECT_EQ(value, wanted) << "value" << i + 1;
        }
        EXPECT_EQ(row.status, c.status);
        EXPECT_EQ(row.whole, c.whole);
        // A row that keeps no text gives its line back from its fields.
        EXPECT_EQ(LineOfFields("K01", row) == c.line, !c.whole);
    }
}

// Each kind of value text the decoder writes, and the number and text that come back.
TEST(LineRow, EveryValueTextComesBackFromItsNumber) {
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {" +12345", 12345},   {" -234.5", -234.5}, {" +23.45", 23.45},   {" -2.345", -2.345},
        {" +.2345", .2345},   {" 012345", 12345},  {"-1234.5", -1234.5}, {" 123.45", 123.45},
        {"-12.345", -12.345}, {" 1.2345", 1.2345}, {"-.12345", -.12345}, {" -00000", -0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string line = std::string("K01 0001 14-03 09:30:05") + c.text + " 00000000";
        const LineRow row = ReadLineRow(line, 2026, "K01");
        ASSERT_TRUE(row.values[0]);
        EXPECT_EQ(ValueNumber(*row.values[0]), c.number);
        EXPECT_FALSE(row.whole);
        EXPECT_EQ(LineOfFields("K01", row), line);
    }
}

// The bytes E6 and 80 are æ and the euro sign in Windows-1252. The NUL becomes the replacement
// character U+FFFD, since PostgreSQL text cannot hold a NUL.
TEST(LineRow, WindowsTextBecomesUtf8WithoutNul) {
    EXPECT_EQ(DatabaseText(std::string("\xE6\x80", 2) + '\0' + "x"),
              "\xC3\xA6\xE2\x82\xAC\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace pelerin
