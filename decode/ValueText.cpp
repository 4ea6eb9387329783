#include "decode/ValueText.h"

#include <cstdint>
#include <cstring>

namespace pelerin {

namespace {

// The six characters of the value field per decimal-point code: "a" to "e" stand for the
// digits from ten-thousands down to units, "0" and "." for themselves.
constexpr const char* kFieldLayouts[16] = {
    "0abcde",
    "abcd.e",
    "abc.de",
    "ab.cde",
    "a.bcde",
    ".abcde",
    // Codes 6 to 15 name no decimal place: they show the whole number, as code 0 does, so
    // no digit is lost and the text keeps its width.
    "0abcde",
    "0abcde",
    "0abcde",
    "0abcde",
    "0abcde",
    "0abcde",
    "0abcde",
    "0abcde",
    "0abcde",
    "0abcde",
};

enum class Display : uint8_t {
    kNone,    // nothing in the line
    kSigned,  // blank, "+" or "-", the field without its first character
    kFull,    // "-" or blank, the whole field
};

constexpr Display kDisplays[16] = {
    Display::kNone,   Display::kSigned, Display::kSigned, Display::kSigned,
    Display::kSigned, Display::kSigned, Display::kFull,   Display::kNone,
    Display::kNone,   Display::kNone,   Display::kNone,   Display::kNone,
    Display::kNone,   Display::kNone,   Display::kNone,   Display::kNone,
};

// A value text as one 64-bit word, character i in byte i. Every layout keeps the digits in
// order and splits them at most once, at the decimal point, so a text is its fixed
// characters plus the digits in two shifted groups: a few instructions per value instead of
// seven lookups, which matters at several values per record.
struct TextForm {
    uint64_t fixed[2];       // [positive, negative]
    uint64_t digits_before;  // digit bytes moved one place on
    uint64_t digits_after;   // digit bytes moved two places on
};

constexpr uint64_t Byte(int index, char c) {
    return static_cast<uint64_t>(static_cast<uint8_t>(c)) << (8 * index);
}

constexpr TextForm MakeTextForm(const char* field, Display display) {
    TextForm form{};
    // Character i of the field lands at place i + 1 of the text in both displays; with a
    // sign, place 1 is the sign instead.
    const int first = display == Display::kSigned ? 1 : 0;
    for (int i = first; i < 6; ++i) {
        const char c = field[i];
        if (c >= 'a') {
            // Digit c - 'a' sits at byte c - 'a' of the digit word and moves on one place
            // before the point, two after it.
            const uint64_t mask = Byte(c - 'a', '\xFF');
            (i + 1 - (c - 'a') == 1 ? form.digits_before : form.digits_after) |= mask;
        } else {
            form.fixed[0] |= Byte(i + 1, c);
            form.fixed[1] |= Byte(i + 1, c);
        }
    }
    if (display == Display::kSigned) {
        form.fixed[0] |= Byte(0, ' ') | Byte(1, '+');
        form.fixed[1] |= Byte(0, ' ') | Byte(1, '-');
    } else {
        form.fixed[0] |= Byte(0, ' ');
        form.fixed[1] |= Byte(0, '-');
    }
    return form;
}

struct TextForms {
    TextForm of[16][2];  // [decimal-point code][signed, full]
};

constexpr TextForms MakeTextForms() {
    TextForms forms{};
    for (int point = 0; point < 16; ++point) {
        forms.of[point][0] = MakeTextForm(kFieldLayouts[point], Display::kSigned);
        forms.of[point][1] = MakeTextForm(kFieldLayouts[point], Display::kFull);
    }
    return forms;
}

constexpr TextForms kTextForms = MakeTextForms();

struct DigitPairs {
    uint16_t of[100];  // "00" to "99", first digit in the low byte
};

constexpr DigitPairs MakeDigitPairs() {
    DigitPairs pairs{};
    for (int n = 0; n < 100; ++n) {
        pairs.of[n] = static_cast<uint16_t>(('0' + n / 10) | ('0' + n % 10) << 8);
    }
    return pairs;
}

constexpr DigitPairs kDigitPairs = MakeDigitPairs();

}  // namespace

size_t WriteValueText(const RecordValue& value, char* out) {
    const Display display = kDisplays[value.display_code & 0x0F];
    if (display == Display::kNone) {
        return 0;
    }
    const unsigned m = value.magnitude;
    // The five digits from ten-thousands down, one per byte.
    const uint64_t digits = static_cast<uint64_t>('0' + m / 10000) |
                            static_cast<uint64_t>(kDigitPairs.of[m % 10000 / 100]) << 8 |
                            static_cast<uint64_t>(kDigitPairs.of[m % 100]) << 24;
    const TextForm& form = kTextForms.of[value.point_code & 0x0F][display == Display::kFull];
    const uint64_t text = form.fixed[value.negative ? 1 : 0] | (digits & form.digits_before) << 8 |
                          (digits & form.digits_after) << 16;
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "character i is byte i in memory");
    std::memcpy(out, &text, kValueTextLength);
    return kValueTextLength;
}

}  // namespace pelerin
