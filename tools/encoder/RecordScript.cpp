/*
 * Turns a text script into transfer bytes, one line at a time. EncodeScript cuts off comments,
 * splits the line into words and either appends raw hex bytes or hands the line to
 * ParseRecordLine, whose description EncodeRecord then encodes. The helpers check the syntax and
 * range of single words, while EncodeRecord checks the fields as a whole. Bad input in either
 * place ends as std::invalid_argument, which EncodeScript throws again with the line number in
 * front.
 */
#include "tools/encoder/RecordScript.h"

#include <vector>

namespace pelerin::encoder {

namespace {

// Splits at blanks, tabs and CR, so a script with CR LF endings reads the same. No word is empty,
// which lets callers look at a word's first character unchecked.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
            ++at;
        }
        const size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
            ++at;
        }
        if (at > start) {
            words.emplace_back(line.substr(start, at - start));
        }
    }
    return words;
}

// Takes the whole text or throws: "12x" leaves `used` at 2 of 3 and is refused. std::stoul would
// accept a sign and wrap "-1" to a huge value, hence the check of the first character.
unsigned Number(const std::string& text, int base, unsigned max, const std::string& what) {
    size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, base);
    } catch (const std::exception&) {
        // Also reached when the digits overflow unsigned long. 0 never equals the size of a
        // non-empty text, so the check below throws std::invalid_argument, the one type
        // EncodeScript catches.
        used = 0;
    }
    if (text.empty() || used != text.size() || value > max || text[0] == '-' || text[0] == '+') {
        throw std::invalid_argument("bad " + what + ": " + text);
    }
    return static_cast<unsigned>(value);
}

uint8_t HexByte(const std::string& text) {
    return static_cast<uint8_t>(Number(text, 16, 0xFF, "byte"));
}

// Runs after the line was split, so "\x20" puts a blank and "\x23" a "#" into the station, which
// the plain characters cannot. An escape cut short stays as typed.
std::string Unescape(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
            bytes += static_cast<char>(HexByte(text.substr(i + 2, 2)));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// "+1234/1/6": sign, magnitude, decimal-point code, display code.
ValueDescription ParseValue(const std::string& word) {
    const size_t first = word.find('/');
    const size_t second = first == std::string::npos ? first : word.find('/', first + 1);
    if (second == std::string::npos) {
        throw std::invalid_argument("value must be sign, magnitude/point/display: " + word);
    }
    ValueDescription value;
    // ParseRecordLine sends only words that start with a sign, so what is not '-' is '+', and the
    // magnitude starts at character 1: "-567/2/1" has `first` at 4 and takes 3 characters.
    value.negative = word[0] == '-';
    value.magnitude =
        static_cast<uint16_t>(Number(word.substr(1, first - 1), 10, 0x7FFF, "magnitude"));
    value.point_code = static_cast<uint8_t>(
        Number(word.substr(first + 1, second - first - 1), 10, 15, "decimal-point code"));
    value.display_code =
        static_cast<uint8_t>(Number(word.substr(second + 1), 10, 15, "display code"));
    return value;
}

uint8_t StatusBits(const std::string& bits) {
    if (bits.size() != 8 || bits.find_first_not_of("01") != std::string::npos) {
        throw std::invalid_argument("status must be eight bits: " + bits);
    }
    // The leftmost character is the highest bit: "10100101" becomes 0xA5.
    return static_cast<uint8_t>(Number(bits, 2, 0xFF, "status"));
}

void ApplyOption(const std::string& word, RecordDescription& record) {
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    // An option without "=" gets an empty value, which the checks below refuse; only "double"
    // stands alone.
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (word == "double") {
        record.doubled_marker = true;
    } else if (name == "status") {
        record.status = StatusBits(value);
    } else if (name == "marker") {
        record.marker = HexByte(value);
    } else if (name == "flags") {
        record.status_flags = static_cast<uint8_t>(Number(value, 16, 15, "flags"));
    } else if (name == "length") {
        record.length_byte = HexByte(value);
    } else if (name == "count") {
        record.count_byte = HexByte(value);
    } else if (name == "cut") {
        record.cut = Number(value, 10, 1000, "cut");
    } else {
        throw std::invalid_argument("unknown record option: " + word);
    }
}

}  // namespace

RecordDescription ParseRecordLine(std::string_view line) {
    const std::vector<std::string> words = Words(line);
    if (words.size() < 4) {
        throw std::invalid_argument("a record needs station, sequence, date and time");
    }
    RecordDescription record;
    record.station = Unescape(words[0]);
    record.sequence = words[1];
    record.date = words[2];
    record.time = words[3];
    for (size_t i = 4; i < words.size(); ++i) {
        if (words[i][0] == '+' || words[i][0] == '-') {
            record.values.push_back(ParseValue(words[i]));
        } else {
            ApplyOption(words[i], record);
        }
    }
    // Checks every field now, so a bad line is reported with its number.
    EncodeRecord(record);
    return record;
}

std::string EncodeScript(std::string_view script) {
    std::string bytes;
    size_t line_number = 0;
    size_t at = 0;
    while (at <= script.size()) {
        size_t end = script.find('\n', at);
        if (end == std::string_view::npos) {
            end = script.size();
        }
        std::string_view line = script.substr(at, end - at);
        // One past the newline, or past the size after a last line without one, which ends the
        // loop.
        at = end + 1;
        ++line_number;
        line = line.substr(0, line.find('#'));
        const std::vector<std::string> words = Words(line);
        if (words.empty()) {
            continue;
        }
        try {
            if (words[0] == "bytes") {
                for (size_t i = 1; i < words.size(); ++i) {
                    bytes += static_cast<char>(HexByte(words[i]));
                }
            } else {
                bytes += EncodeRecord(ParseRecordLine(line));
            }
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("line " + std::to_string(line_number) + ": " +
                                        error.what());
        }
    }
    return bytes;
}

}  // namespace pelerin::encoder
