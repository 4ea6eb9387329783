/*
 * Tests how DecodeRecord turns record bytes into a line of text, and how WriteValueText lays out a
 * single value. Fixed hex bytes pin the record format without the encoder, and the later tests
 * build their records from scripts through Encode. The value tests call WriteValueText directly to
 * cover combinations of decimal point, display code and sign.
 */
#include "decode/DecodeRecord.h"

#include <gtest/gtest.h>

#include "decode/ValueText.h"
#include "unit/decode/DecodeSupport.h"

namespace pelerin {
namespace {

TEST(DecodeRecord, WorkedExampleWithAndWithoutSeconds) {
    struct Row {
        const char* legend;
        std::string bytes;
        std::string line;
    };
    // In the first row 4B 30 31 is the text K01, and number, date and time follow with one decimal
    // digit in each nibble. 04 D2 is 1234, and 61 gives display code 6 and point code 1, so "
    // 0123.4". In 82 37 the top bit is the sign and the rest is 567, which 12 shows as " -05.67".
    // A5 is the status, bit by bit.
    const Row rows[] = {
        {"no seconds", Hex("FC 11 21 4B 30 31 01 23 14 03 09 30 04 D2 61 82 37 12 A5"),
         "<K01 0123 14-03 09:30 0123.4 -05.67 10100101"},
        {"seconds byte 05", Hex("FC 92 21 4B 30 31 01 23 14 03 09 30 05 04 D2 61 82 37 12 A5"),
         "<K01 0123 14-03 09:30:05 0123.4 -05.67 10100101"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        TransferReader reader = ReaderOf(row.bytes);
        // Must be overwritten by the first call and emptied by the second.
        std::string line = "left over";
        bool date_valid = false;
        DecodeRecord(reader, 2006, line, date_valid);
        EXPECT_EQ(line, row.line);
        EXPECT_TRUE(date_valid);
        EXPECT_EQ(reader.Position(), static_cast<int64_t>(row.bytes.size()));

        // The end leaves the flag as it was.
        DecodeRecord(reader, 2006, line, date_valid);
        EXPECT_EQ(line, "");
        EXPECT_TRUE(date_valid);
    }
}

TEST(ValueText, EveryDecimalPointAndDisplayCodeFor12345) {
    struct Row {
        uint8_t point;
        const char* signed_positive;  // display codes 1 to 5
        const char* signed_negative;
        const char* full_positive;  // display code 6
        const char* full_negative;
    };
    // Each text is seven characters wide. Codes 1 to 5 spend one on a leading space, so with a
    // decimal point the first digit has to go: 12345 with point code 1 gives " +234.5". Code 6
    // puts the sign in that first place and keeps the digit, " 1234.5".
    const Row rows[] = {
        {0, " +12345", " -12345", " 012345", "-012345"},
        {1, " +234.5", " -234.5", " 1234.5", "-1234.5"},
        {2, " +23.45", " -23.45", " 123.45", "-123.45"},
        {3, " +2.345", " -2.345", " 12.345", "-12.345"},
        {4, " +.2345", " -.2345", " 1.2345", "-1.2345"},
        {5, " +12345", " -12345", " .12345", "-.12345"},
        // No decimal place is defined for 6 to 15: the whole number shows, as with 0.
        {6, " +12345", " -12345", " 012345", "-012345"},
        {15, " +12345", " -12345", " 012345", "-012345"},
    };
    auto text = [](uint8_t point, uint8_t display, bool negative) {
        char out[kValueTextLength];
        const size_t length = WriteValueText({negative, 12345, point, display}, out);
        return std::string(out, length);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("decimal-point code " + std::to_string(row.point));
        for (uint8_t display = 1; display <= 5; ++display) {
            EXPECT_EQ(text(row.point, display, false), row.signed_positive);
            EXPECT_EQ(text(row.point, display, true), row.signed_negative);
        }
        EXPECT_EQ(text(row.point, 6, false), row.full_positive);
        EXPECT_EQ(text(row.point, 6, true), row.full_negative);
        for (const int hidden : {0, 7, 8, 15}) {
            EXPECT_EQ(text(row.point, static_cast<uint8_t>(hidden), false), "");
        }
    }
}

TEST(ValueText, SignOfZeroAndLargestMagnitude) {
    char out[kValueTextLength];
    // A set sign shows even when the magnitude is zero. The string is built after WriteValueText
    // has returned, so it reads the filled buffer.
    EXPECT_EQ(std::string(out, WriteValueText({true, 0, 0, 1}, out)), " -00000");
    EXPECT_EQ(std::string(out, WriteValueText({true, 0, 2, 6}, out)), "-000.00");
    EXPECT_EQ(std::string(out, WriteValueText({false, 32767, 0, 6}, out)), " 032767");
}

TEST(DecodeRecord, LineLayouts) {
    struct Row {
        const char* legend;
        std::string script;
        std::string line;
    };
    const std::string head = "<K01 0123 14-03 09:30";
    // A line without status ends in a space, and a hidden value leaves no space of its own. The
    // row with the zero byte gives its length, 22, because a plain literal would end at that byte.
    const Row rows[] = {
        {"no values, no status", "K01 0123 14-03 09:30", head + " "},
        {"no values, status", "K01 0123 14-03 09:30 status=10100101", head + " 10100101"},
        {"status flagged by nibble F", "K01 0123 14-03 09:30 status=00000001 flags=F",
         head + " 00000001"},
        {"hidden display codes leave nothing", "K01 0123 14-03 09:30 +1/0/0 +2/0/7 +3/0/15 +4/0/1",
         head + " +00004 "},
        {"more than eight values are all kept",
         "K01 0123 14-03 09:30 +1/0/1 +2/0/1 +3/0/1 +4/0/1 +5/0/1 +6/0/1 +7/0/1 +8/0/1 +9/0/1",
         head + " +00001 +00002 +00003 +00004 +00005 +00006 +00007 +00008 +00009 "},
        {"nibbles 10 to 15 as : to ?", "K01 :;<= 1:-0? ;9:>?", "<K01 :;<= 1:-0? ;9:>? "},
        {"station bytes copied as they are", "\\xE6\\x00- 0123 14-03 09:30",
         std::string("<\xE6\x00- 0123 14-03 09:30 ", 22)},
        {"marker FE", "K01 0123 14-03 09:30 marker=FE", ">K01 0123 14-03 09:30 "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(DecodeAll(Encode(row.script)), std::vector<std::string>{row.line});
    }
}

TEST(DecodeRecord, FifteenValuesWithSecondsAndStatusFillTheLargestBody) {
    std::string script = "K01 0123 14-03 09:30:05 status=11111111";
    for (int i = 0; i < 15; ++i) {
        script += " -32767/2/6";
    }
    const std::string bytes = Encode(script);
    // Three bytes come before the body. The body has 3 for the station, 2 each for number, date
    // and time, 1 for seconds, 15 times 3 for the values and 1 for the status, which makes 56.
    ASSERT_EQ(bytes.size(), 3u + 56u);
    const auto lines = DecodeAll(bytes);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 1u + 3 + 1 + 4 + 1 + 14 + 15 * 7 + 1 + 8);
    // The values start at 24, after 1 + 3 + 1 + 4 + 1 + 14 characters. The eighth character is the
    // sign of the second value, so full-width negative values touch with no space between.
    EXPECT_EQ(lines[0].substr(24, 8), "-327.67-");
}

}  // namespace
}  // namespace pelerin
