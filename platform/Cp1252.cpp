/*
 * Converts text in memory between Windows-1252 and UTF-8 by way of code points. Outside 0x80 to
 * 0x9F a Windows-1252 byte is its own code point; inside that range one table, read by both
 * directions, gives it. Bytes the table leaves undefined keep their own value, so any byte string
 * taken to UTF-8 and back comes out unchanged.
 */
#include "platform/Cp1252.h"

#include <cstdint>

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
        return mapped != 0 ? mapped : byte;
    }
    return byte;
}

// Three bytes are the longest form needed, because the table holds 16-bit values. Byte 0x80, for
// example, maps to 0x20AC and is written as 0xE2 0x82 0xAC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string Utf8ToCp1252(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t cp = lead;
        size_t length = 1;
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if (lead >= 0xC0) {
            length = 2;
            cp = lead & 0x1Fu;
        }
        if (length > 1) {
            // A sequence cut off by the end of the text is folded from the bytes that are there;
            // `i` then passes the end and the outer loop stops.
            for (size_t k = 1; k < length && i + k < text.size(); ++k) {
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
            }
        }
        i += length;
        char byte = '?';
        const bool undefined_c1 = cp >= 0x80 && cp <= 0x9F && kHighControls[cp - 0x80] == 0;
        // The length test keeps a lone lead byte of 0xF0 or above, at the end of the text, from
        // passing as a Latin-1 character. U+0081 goes back to byte 0x81, while U+0080 falls
        // through to the table, finds no match and stays "?".
        if (length < 4 && cp < 0x100 && (cp < 0x80 || cp > 0x9F || undefined_c1)) {
            byte = static_cast<char>(cp);
        } else {
            for (unsigned k = 0; k < 32; ++k) {
                if (kHighControls[k] != 0 && kHighControls[k] == cp) {
                    byte = static_cast<char>(0x80 + k);
                }
            }
        }
        out += byte;
    }
    return out;
}

}  // namespace pelerin
