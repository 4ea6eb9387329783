/*
 * Checks how the fields of a station line are cut out and read. SequenceText, DateTimeText and
 * MonthText go by column and return text; ReadDateTime and ReadSequenceNumber turn such text into
 * values. The two readers report failure by returning false and must then leave their output
 * argument alone.
 */
#include "archive/LineFields.h"

#include <gtest/gtest.h>

namespace pelerin {
namespace {

TEST(LineFields, ShortLinesGiveShortFieldsNeverMore) {
    // Counted from 0, the sequence number has 4 characters from offset 4, the date and time 14
    // from offset 9, and the month 2 from offset 12.
    const std::string full = "K01 0123 14-03 09:30:05 0123.4 10100101";
    EXPECT_EQ(SequenceText(full), "0123");
    EXPECT_EQ(DateTimeText(full), "14-03 09:30:05");
    EXPECT_EQ(MonthText(full), "03");
    EXPECT_EQ(SequenceText("K01 01"), "01");
    EXPECT_EQ(SequenceText("K01"), "");
    EXPECT_EQ(DateTimeText("K01 0123 14-03 09"), "14-03 09");
    // This line has 13 characters, so one of the month's two is left; with 12 there is none, and
    // the result is empty rather than an error.
    EXPECT_EQ(MonthText("K01 0123 14-0"), "0");
    EXPECT_EQ(MonthText("K01 0123 14-"), "");
    EXPECT_EQ(MonthText(""), "");
}

// In rows that are not readable, value is not looked at.
struct DateCase {
    const char* legend;
    const char* text;
    bool readable;
    DateTime value;
};

TEST(LineFields, ReadsDayMonthAndTimeInTheCurrentYearUnlessTheTextHasOne) {
    // "29-02" fails because the year passed in, 2007, is no leap year, yet passes with 2008 in the
    // text. Without a colon after the minute, what follows is left unread, but a colon demands a
    // second. The character ":" comes right after "9", so "1:" would make 10 if digits were not
    // checked.
    const DateCase cases[] = {
        {"with seconds", "14-03 09:30:05", true, {2007, 3, 14, 9, 30, 5}},
        {"without seconds, values follow", "14-03 09:30 01", true, {2007, 3, 14, 9, 30, 0}},
        {"negative value after the minute", "14-03 09:30-01", true, {2007, 3, 14, 9, 30, 0}},
        {"year given", "31-12-2006 23:50:00", true, {2006, 12, 31, 23, 50, 0}},
        {"midnight", "01-01 00:00:00", true, {2007, 1, 1, 0, 0, 0}},
        {"29 February outside a leap year", "29-02 10:00:00", false, {}},
        {"29 February of a leap year given", "29-02-2008 10:00:00", true, {2008, 2, 29, 10, 0, 0}},
        {"31 April", "31-04 10:00:00", false, {}},
        {"hour 24", "14-03 24:00:00", false, {}},
        {"minute 60", "14-03 09:60:00", false, {}},
        {"second 60", "14-03 09:30:60", false, {}},
        {"BCD nibble above 9", "1:-03 09:30:00", false, {}},
        {"no minute", "14-03 09", false, {}},
        {"colon without second", "14-03 09:30:", false, {}},
        {"no blank before the hour", "14-0309:30:00", false, {}},
        {"two-digit year", "14-03-06 09:30", false, {}},
        {"empty", "", false, {}},
        {"blanks only", "              ", false, {}},
        {"bytes above 127", "\xE6\xF8-\xE5\xFF 09:30:00", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // Ones in every field, so that an output set to zero on failure is told apart from one
        // left alone.
        DateTime value{1, 1, 1, 1, 1, 1};
        const DateTime untouched = value;
        ASSERT_EQ(ReadDateTime(c.text, 2007, value), c.readable);
        EXPECT_EQ(value, c.readable ? c.value : untouched);
    }
}

TEST(LineFields, ReadsSequenceNumbersAsDecimalWholeNumbers) {
    // Blanks and a sign may come before the digits, but nothing may follow them. The last text is
    // written as two literals because "\xE6123" would be read as one long hexadecimal escape.
    const struct {
        const char* text;
        bool readable;
        int value;
    } cases[] = {
        {"0123", true, 123},
        {"9999", true, 9999},
        {"0000", true, 0},
        {"  12", true, 12},
        {"-001", true, -1},
        {"12 ", false, 0},
        {"01:3", false, 0},
        {"", false, 0},
        {"    ", false, 0},
        {"+", false, 0},
        {"\xE6"
         "123",
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -99, so finding it again shows that nothing was written.
        int value = -99;
        ASSERT_EQ(ReadSequenceNumber(c.text, value), c.readable);
        EXPECT_EQ(value, c.readable ? c.value : -99);
    }
}

}  // namespace
}  // namespace pelerin
