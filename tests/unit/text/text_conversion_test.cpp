/*
 * Checks the conversions between Windows-1252 bytes and UTF-8, and between text and whole numbers.
 * The Windows-1252 tests show that no two bytes look alike in UTF-8, that the way back is exact,
 * and how names of either encoding are shown. The integer test puts one table through both the
 * form that returns a bool and the form that throws.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/Errors.h"
#include "text/Cp1252.h"
#include "text/IntText.h"

namespace pelerin {
namespace {

TEST(Cp1252, ConvertsEveryByteForDisplay) {
    EXPECT_EQ(Cp1252ToUtf8("Bem\xE6rkninger \xF8\xE5 \x80 \x9F \x81"),
              "Bemærkninger øå € Ÿ \xC2\x81");
    // Undefined bytes pass through as their C1 code points: no two bytes look the same.
    std::set<std::string> shown;
    // The counter is an int because a char cannot reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        shown.insert(Cp1252ToUtf8(std::string(1, static_cast<char>(b))));
    }
    EXPECT_EQ(shown.size(), 256u);
}

TEST(Cp1252, EveryByteComesBackFromItsUtf8AndNothingElseDoes) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    std::string back;
    ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), back));
    EXPECT_EQ(back, all);
    // The second text opens with a euro sign, which has a byte, so the arrow after it must sink
    // the whole text. U+0080 is refused because byte 0x80 already stands for the euro sign.
    const struct {
        const char* legend;
        const char* utf8;
    } refused[] = {
        {"a byte of Windows-1252 itself", "\xD8"},
        {"a character it lacks", "\xE2\x82\xAC\xE2\x86\x92"},
        {"a C1 code point that a defined byte stands for", "\xC2\x80"},
        {"a cut sequence", "\xC3"},
        {"an overlong spelling of A", "\xC1\x81"},
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text.legend);
        // A refused text must leave the output as it was, not cleared or half filled.
        back = "unset";
        EXPECT_FALSE(Utf8ToCp1252(text.utf8, back));
        EXPECT_EQ(back, "unset");
    }
}

TEST(Cp1252, NamesAreShownAsTheFileSystemHoldsThem) {
    // NameToUtf8 reads the whole name in one encoding or the other, while MixedToUtf8 decides
    // sequence by sequence. With C3 B8 in the folder and a lone C6 after it, the first shows Ã¸
    // and the second keeps ø.
    const struct {
        const char* legend;
        std::string bytes;
        const char* name;   // NameToUtf8
        const char* mixed;  // MixedToUtf8
    } texts[] = {
        {"a UTF-8 name", "vest-\xC3\xB8", "vest-ø", "vest-ø"},
        {"a folder named in Windows-1252", "m\xE5linger", "målinger", "målinger"},
        {"a UTF-8 folder and a station code's byte",
         "vest-\xC3\xB8/\xC6"
         "0126000.dat",
         "vest-Ã¸/Æ0126000.dat", "vest-ø/Æ0126000.dat"},
        {"a character of four bytes", "\xF0\x9F\x8C\xA7", "\xF0\x9F\x8C\xA7", "\xF0\x9F\x8C\xA7"},
        {"a surrogate", "\xED\xA0\x80", "í\u00A0€", "í\u00A0€"},
        {"an overlong spelling of /", "\xC0\xAF", "À¯", "À¯"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "ô\xC2\x90€€", "ô\xC2\x90€€"},
        {"a sequence cut at the end", "\xC3\xA5\xC3", "Ã¥Ã", "åÃ"},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.legend);
        EXPECT_EQ(NameToUtf8(text.bytes), text.name);
        EXPECT_EQ(MixedToUtf8(text.bytes), text.mixed);
        EXPECT_TRUE(IsUtf8(MixedToUtf8(text.bytes)));
    }
}

struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
};

TEST(StrToInt, ReadsWholeNumbersOnly) {
    const IntCase cases[] = {
        {"06123", true, 6123},
        {"  9600", true, 9600},
        {"-5", true, -5},
        {"+7", true, 7},
        {"2147483647", true, INT32_MAX},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"96OO", false, 0},
        {"9600 ", false, 0},
        {"12\r", false, 0},
        {"0x10", false, 0},
        {"-", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 0;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        } else {
            try {
                // Only a ConvertError is caught, so another type of exception fails the test.
                StrToInt(c.text);
                ADD_FAILURE() << "no error";
            } catch (const ConvertError& e) {
                EXPECT_EQ(e.what(), "'" + std::string(c.text) + "' is not a valid integer value");
            }
        }
    }
    // The width is a minimum: 6124 gains one zero, while 123456 keeps its six digits.
    EXPECT_EQ(ZeroPad(6124, 5), "06124");
    EXPECT_EQ(ZeroPad(123456, 5), "123456");
    EXPECT_EQ(ZeroPad(7, 2), "07");
}

}  // namespace
}  // namespace pelerin
