/*
 * Converts text between Windows-1252 and UTF-8 and tells whether bytes form valid UTF-8.
 * CodePointOf and AppendUtf8 carry a byte to UTF-8, and ByteOf searches the same mapping
 * backwards, so both directions agree. Utf8Length checks one character at a time for IsUtf8 and
 * MixedToUtf8, while Utf8ToCp1252 decodes for itself because it needs the code point. The only
 * shared state is a constant table.
 */
#include "text/Cp1252.h"

#include <cstdint>
#include <utility>

namespace pelerin {

namespace {

// Code points of 0x80 to 0x9F; 0 where Windows-1252 leaves the byte undefined.
const uint16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t CodePointOf(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        const uint16_t mapped = kHighControls[byte - 0x80];
        // An undefined byte stands for the code point of its own value, 0x81 for U+0081, so every
        // byte converts and can be converted back.
        return mapped != 0 ? mapped : byte;
    }
    return byte;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Three bytes are enough, as no code point from CodePointOf exceeds 0xFFFF: 0x20AC becomes
        // E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the UTF-8 character at `at`, in its shortest form and not a surrogate; 0 for
// none.
size_t Utf8Length(const std::string& text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF.
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    // Checked before any later byte is read, so a character cut off by the end of the text gives
    // 0.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // The second byte bounds what the lead allows: no overlong form, no surrogate, nothing
    // past U+10FFFF.
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const bool in_range = (lead != 0xE0 || second >= 0xA0) && (lead != 0xED || second < 0xA0) &&
                          (lead != 0xF0 || second >= 0x90) && (lead != 0xF4 || second < 0x90);
    return in_range ? length : 0;
}

// The byte whose code point is `cp`; -1 for none.
int ByteOf(uint32_t cp) {
    // 0x80 to 0x9F must go through the search: U+0081 gives 0x81, but U+0080 gives -1, because
    // byte 0x80 means U+20AC.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int>(cp);
    }
    for (int i = 0; i < 32; ++i) {
        if (CodePointOf(static_cast<unsigned char>(0x80 + i)) == cp) {
            return 0x80 + i;
        }
    }
    return -1;
}

}  // namespace

bool Utf8ToCp1252(const std::string& utf8, std::string& cp1252) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        // Four-byte leads are refused at once, since Windows-1252 has no character above U+FFFF.
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                                                      : 0;
        if (length == 0 || at + length > utf8.size()) {
            return false;
        }
        uint32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1FU : lead & 0x0FU;
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(utf8[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            cp = cp << 6 | (next & 0x3FU);
        }
        // The shortest form only: each character has one spelling in UTF-8.
        const uint32_t least = length == 1 ? 0 : length == 2 ? 0x80 : 0x800;
        const int byte = ByteOf(cp);
        // C1 81 decodes to 0x41, which has a byte but is below 0x80, so it is refused. Surrogates
        // need no test of their own: ByteOf finds no byte for them.
        if (cp < least || byte < 0) {
            return false;
        }
        out += static_cast<char>(byte);
        at += length;
    }
    // Assigned only after the whole text has converted, so a failure leaves the caller's string as
    // it was.
    cp1252 = std::move(out);
    return true;
}

bool IsUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8Length(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string NameToUtf8(const std::string& name) {
    // One invalid sequence makes the whole name Windows-1252, including parts that are valid UTF-8
    // by themselves; MixedToUtf8 decides character by character.
    return IsUtf8(name) ? name : Cp1252ToUtf8(name);
}

std::string MixedToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8Length(text, at);
        if (length == 0) {
            AppendUtf8(out, CodePointOf(static_cast<unsigned char>(text[at])));
            // Moves on one byte only, since the next may start a valid character: E9 C3 A9 becomes
            // C3 A9 C3 A9.
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace pelerin
