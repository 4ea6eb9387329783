/*
 * Splits single archive lines into time, sequence number, values and status with ReadLineRow, and
 * checks that a part which cannot be read is left empty while the others are still filled. The
 * conversion of logger text for the database is checked at the end.
 */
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
};

// Values take seven characters each, blank or sign included, so " +234.5" and "-.12345" come apart
// though nothing stands between them. The status is eight binary digits: 10100101 is 0xA5. An
// impossible date empties only the time, and the year given decides whether 29 February exists.
TEST(LineRow, ReadsTheFieldsOfALineAsTheRowsSay) {
    const LineCase cases[] = {
        {"values and status",
         "K01 0123 14-03 09:30 0123.4 -05.67 10100101",
         2026,
         "2026-03-14 09:30:00",
         123,
         {123.4, -5.67},
         0xA5},
        {"seconds, no status, signs and points of every kind",
         "K01 9999 31-12 23:59:58 +234.5-.12345 012345 +12345 ",
         2025,
         "2025-12-31 23:59:58",
         9999,
         {234.5, -0.12345, 12345, 12345},
         std::nullopt},
        {"no values, status only",
         "K01 0001 01-01 00:00 00000001",
         2026,
         "2026-01-01 00:00:00",
         1,
         {},
         1},
        {"29 February in a year that has none",
         "K01 0001 29-02 12:00 0001.0 ",
         2026,
         "",
         1,
         {1.0},
         std::nullopt},
        {"a line cut short", "K01 00", 2026, "", 0, {}, std::nullopt},
        {"a value that is no number",
         "K01 0002 14-03 09:30 00x23.4 ",
         2026,
         "2026-03-14 09:30:00",
         2,
         {std::nullopt},
         std::nullopt},
        {"a layout that is none: no values read",
         "K01 0002 14-03 09:30 0123.4",
         2026,
         "2026-03-14 09:30:00",
         2,
         {},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const LineRow row = ReadLineRow(c.line, c.year);
        EXPECT_EQ(row.line, c.line);
        EXPECT_EQ(row.time, c.time);
        EXPECT_EQ(row.sequence, c.sequence);
        // Goes through the full set of columns, so those beyond the listed values must be empty.
        for (int i = 0; i < kValueColumns; ++i) {
            const auto wanted = static_cast<size_t>(i) < c.values.size()
                                    ? c.values[static_cast<size_t>(i)]
                                    : std::nullopt;
            EXPECT_EQ(row.values[i], wanted) << "value" << i + 1;
        }
        EXPECT_EQ(row.status, c.status);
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
