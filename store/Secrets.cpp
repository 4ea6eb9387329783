/*
 * Finds the passwords in a connection string and stars them out, there and in other messages.
 * FindPasswords picks the URL or the keyword reader by the prefix, and both give spans in
 * ascending order with the decoded value. PasswordTexts turns the spans into search texts, longest
 * first, which MaskPasswords relies on; WithoutPassword masks by position and then by text.
 */
#include "store/Secrets.h"

#include <algorithm>
#include <optional>

#include "text/TextParts.h"

namespace pelerin {

namespace {

// libpq's own test for the blank between "key=value" words.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Gives -1 for a character that is no hex digit, which PercentDecoded takes as a bad escape.
int HexValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%XX" decoded; nothing when libpq would refuse the text.
std::optional<std::string> PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape cut off by the end of the text counts as bad: "%4" leaves low at -1. "%3A"
        // gives 3 and 10, so 58, a colon.
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// When the escapes are bad the raw text stands in for the value, so the password is still masked.
PasswordSpan UrlSpan(const std::string& url, size_t begin, size_t end) {
    const std::string raw = url.substr(begin, end - begin);
    return {begin, end, PercentDecoded(raw).value_or(raw)};
}

void FindInUrl(const std::string& url, size_t start, std::vector<PasswordSpan>& found) {
    // libpq takes the user info up to the first "@" before any "/".
    size_t host = start;
    const size_t info_end = url.find_first_of("@/", start);
    if (info_end != std::string::npos && url[info_end] == '@') {
        const size_t colon = url.find(':', start);
        if (colon < info_end) {
            found.push_back(UrlSpan(url, colon + 1, info_end));
        }
        host = info_end + 1;
    }
    // The search starts after the user info, so a "?" inside the password does not begin the
    // query.
    const size_t query = url.find('?', host);
    if (query == std::string::npos) {
        return;
    }
    for (size_t begin = query + 1; begin <= url.size();) {
        size_t end = url.find('&', begin);
        end = end == std::string::npos ? url.size() : end;
        const size_t equals = url.find('=', begin);
        // The "=" must lie within this parameter, or it belongs to a later one. The key is decoded
        // before it is compared, so "pass%77ord" counts too.
        if (equals < end &&
            PercentDecoded(url.substr(begin, equals - begin)).value_or("") == "password") {
            found.push_back(UrlSpan(url, equals + 1, end));
        }
        begin = end + 1;
    }
}

void FindInKeywords(const std::string& text, std::vector<PasswordSpan>& found) {
    size_t at = 0;
    const auto skip_blanks = [&] {
        while (at < text.size() && IsBlank(text[at])) {
            ++at;
        }
    };
    while (true) {
        skip_blanks();
        if (at >= text.size()) {
            return;
        }
        const size_t key = at;
        while (at < text.size() && !IsBlank(text[at]) && text[at] != '=') {
            ++at;
        }
        const std::string name = text.substr(key, at - key);
        skip_blanks();
        if (at >= text.size() || text[at] != '=') {
            return;  // libpq stops here too: a key without "=" ends the string's meaning
        }
        ++at;
        skip_blanks();
        PasswordSpan span;
        span.begin = at;
        const bool quoted = at < text.size() && text[at] == '\'';
        if (quoted) {
            ++at;
        }
        // For password='it\'s' the span runs from 9 to 16, both quotes included, while the value
        // is it's. An open quote runs to the end of the string.
        while (at < text.size()) {
            const char c = text[at];
            if (quoted ? c == '\'' : IsBlank(c)) {
                at += quoted ? 1 : 0;
                break;
            }
            // A backslash gives way to the character after it, quoted or not, so an escaped quote
            // or blank does not end the value; one at the very end stands for itself.
            if (c == '\\' && at + 1 < text.size()) {
                ++at;
            }
            span.value += text[at];
            ++at;
        }
        span.end = at;
        if (name == "password") {
            found.push_back(std::move(span));
        }
    }
}

}  // namespace

std::vector<PasswordSpan> FindPasswords(const std::string& conninfo) {
    std::vector<PasswordSpan> found;
    if (StartsWith(conninfo, "postgresql://")) {
        FindInUrl(conninfo, 13, found);
    } else if (StartsWith(conninfo, "postgres://")) {
        FindInUrl(conninfo, 11, found);
    } else {
        FindInKeywords(conninfo, found);
    }
    return found;
}

std::vector<std::string> PasswordTexts(const std::string& conninfo) {
    std::vector<std::string> texts;
    for (const PasswordSpan& span : FindPasswords(conninfo)) {
        texts.push_back(conninfo.substr(span.begin, span.end - span.begin));
        texts.push_back(span.value);
    }
    // Longest first, so that a password holding another is masked whole.
    std::sort(texts.begin(), texts.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // An empty text is found at every position, so MaskPasswords would go on inserting stars
    // without end.
    texts.erase(std::remove(texts.begin(), texts.end(), std::string()), texts.end());
    return texts;
}

std::string MaskPasswords(std::string message, const std::vector<std::string>& passwords) {
    for (const std::string& password : passwords) {
        // The search goes on after the star just written, so a password that is itself "*" cannot
        // loop forever.
        for (size_t at = message.find(password); at != std::string::npos;
             at = message.find(password, at + 1)) {
            message.replace(at, password.size(), "*");
        }
    }
    return message;
}

std::string WithoutPassword(const std::string& conninfo) {
    std::string text = conninfo;
    const std::vector<PasswordSpan> spans = FindPasswords(conninfo);
    // From the last span to the first, as a replacement changes the length and would shift the
    // offsets of the spans after it.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        if (span->end > span->begin) {
            text.replace(span->begin, span->end - span->begin, "*");
        }
    }
    // The same text elsewhere in the string (a user name equal to it) goes too.
    return MaskPasswords(text, PasswordTexts(conninfo));
}

}  // namespace pelerin
