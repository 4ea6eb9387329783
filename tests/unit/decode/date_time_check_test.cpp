/*
 * Checks which date-time texts are accepted for a given year, and that decoding a record reaches
 * the same verdict. Each row is used twice: as text given to IsAcceptedDateTime, and encoded into
 * record bytes that DecodeRecord reads back with a date_valid flag. A second test shows that the
 * flag does not hold back the line and depends on the year passed in.
 */
#include "decode/DateTimeCheck.h"

#include <gtest/gtest.h>

#include "unit/decode/DecodeSupport.h"

namespace pelerin {
namespace {

// Every row is checked as text and as the date-time of a record, which the decoder may check
// from its bytes.
TEST(IsAcceptedDateTime, ReadsDayMonthHourMinuteSecondInTheCurrentYear) {
    struct Row {
        const char* text;
        int year;
        bool accepted;
    };
    // 29-02 passes in 2008 and 2000 but not in 1900, which divides by 100 and not by 400. In
    // "14-03 1;:30" reading ends after hour 1 and the rest is ignored, while in "14-03 1::30" the
    // first colon calls for a minute and none follows.
    const Row rows[] = {
        {"14-03 09:30", 2006, true},
        {"14-03 09:30:05", 2006, true},
        {"31-02 09:30", 2006, false},
        {"29-02 09:30", 2008, true},
        {"29-02 09:30", 2006, false},
        {"29-02 09:30", 1900, false},
        {"29-02 09:30", 2000, true},
        {"31-12 23:59:59", 2006, true},
        {"00-03 09:30", 2006, false},
        {"14-00 09:30", 2006, false},
        {"14-13 09:30", 2006, false},
        {"14-03 24:00", 2006, false},
        {"14-03 09:60", 2006, false},
        {"14-03 09:30:60", 2006, false},
        // Nibbles 10 to 15 show as ":" to "?"; what follows the last number read is not
        // examined, a ":" promises another number.
        {"1:-03 09:30", 2006, false},
        {":4-03 09:30", 2006, false},
        {"14-0: 09:30", 2006, false},
        {"14-03 1;:30", 2006, true},
        {"14-03 1::30", 2006, false},
        {"14-03 09:3;", 2006, true},
        {"14-03 09:3:", 2006, false},
        {"14-03 09:3::05", 2006, false},
        {"14-03 09:30:0?", 2006, true},
        {"14-03 09:30:?0", 2006, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " in " + std::to_string(row.year));
        EXPECT_EQ(IsAcceptedDateTime(row.text, row.year), row.accepted);

        const std::string bytes = Encode("K01 0123 " + std::string(row.text));
        TransferReader reader = ReaderOf(bytes);
        const auto records = DecodeAllRecords(reader, row.year);
        ASSERT_EQ(records.size(), 1u);
        // "<K01 0123 " takes 10 characters, and a line without values or status ends in a space.
        EXPECT_EQ(records[0].line.substr(10), std::string(row.text) + " ");
        EXPECT_EQ(records[0].date_valid, row.accepted);
    }
}

TEST(DecodeRecord, FlagsADateThatIsNotAcceptedAndStillReturnsTheLine) {
    const std::string bytes = Encode(
        "K01 0123 31-02 09:30 +1234/1/6 -567/2/1 status=10100101\n"
        "K01 0124 29-02 09:30\n");
    TransferReader reader = ReaderOf(bytes);
    const auto records = DecodeAllRecords(reader, 2006);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].line, "<K01 0123 31-02 09:30 0123.4 -05.67 10100101");
    EXPECT_FALSE(records[0].date_valid);
    EXPECT_FALSE(records[1].date_valid);

    // The first reader has reached the end, so the second year needs a new one over the same
    // bytes.
    TransferReader leap = ReaderOf(bytes);
    EXPECT_TRUE(DecodeAllRecords(leap, 2008)[1].date_valid);
}

}  // namespace
}  // namespace pelerin
