/*
 * Turns text into UTF-8 that can stand in an HTML element, a quoted attribute or a link.
 * Windows-1252 bytes and file system names are converted first and then go through HtmlTextOfUtf8,
 * the one place that escapes markup. LinkTo stands apart and encodes the bytes of the path as
 * given.
 */
#include "report/HtmlText.h"

#include "text/Cp1252.h"

namespace pelerin {

std::string HtmlTextOfUtf8(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Tab, CR and LF fall here too. Bytes from 0x80 up pass unchanged, which keeps the
                // sequences of "æ" or "å" whole.
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\xEF\xBF\xBD";
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string HtmlText(const std::string& cp1252) {
    return HtmlTextOfUtf8(Cp1252ToUtf8(cp1252));
}

std::string HtmlTextOfName(const std::string& name) {
    return HtmlTextOfUtf8(NameToUtf8(name));
}

std::string LinkTo(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Unsigned, since a negative char would index outside kHex; the byte 0xE5 gives "%E5".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace pelerin
