/*
 * Keeps for each file which of its lines belong to another year or to a clock fault, and converts
 * this between the note's text, sections in memory and one tag per line. Read and Lines turn text
 * into sections and back; TagsOf spreads a section over a file's lines, and NotedSpans gathers
 * tags into spans again. Read and SetSection leave no empty section in the map, so a key being
 * there means that something is noted.
 */
#include "archive/YearNote.h"

#include <charconv>
#include <unordered_map>

namespace pelerin {

namespace {

const char kFaultMark[] = " urfejl";

bool IsYearEntry(std::string_view line) {
    if (line.size() < 5 || line[4] != ' ') {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return false;
        }
    }
    return true;
}

// The whole text must be a number from 1 up: "12a", "0" and a number too large for size_t are
// refused. value may have changed even when the result is false.
bool ReadNumber(std::string_view text, size_t& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

// "120-143" or "120-143 urfejl".
bool ReadSpan(std::string_view text, YearNote::Span& span) {
    // The mark is cut off before the numbers are read, since ReadNumber accepts nothing behind the
    // digits. On false the span may be half filled, and the caller must drop it.
    const std::string_view mark = kFaultMark;
    span.fault = text.size() > mark.size() && text.substr(text.size() - mark.size()) == mark;
    if (span.fault) {
        text.remove_suffix(mark.size());
    }
    const size_t dash = text.find('-');
    return dash != std::string_view::npos && ReadNumber(text.substr(0, dash), span.first) &&
           ReadNumber(text.substr(dash + 1), span.last) && span.first <= span.last;
}

}  // namespace

void YearNote::Read(const LineList& lines) {
    sections_.clear();
    Section* section = nullptr;
    for (const std::string_view line : lines.Lines()) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            // Adding sections to a std::map doesn't move the others, so the pointer stays valid. A
            // header that comes twice continues the same section.
            section = &sections_[std::string(line.substr(1, line.size() - 2))];
        } else if (section != nullptr && IsYearEntry(line)) {
            const int year = (line[0] - '0') * 1000 + (line[1] - '0') * 100 + (line[2] - '0') * 10 +
                             (line[3] - '0');
            Span span;
            // What doesn't read as a span is kept as a line's text. "K01 0120 31-12 23:50" has a
            // dash too, but what stands before it is not a number.
            if (ReadSpan(line.substr(5), span)) {
                span.year = year;
                section->spans.push_back(span);
            } else {
                section->entries.push_back({year, std::string(line.substr(5))});
            }
        }
    }
    // Headers with nothing under them go only now, when the section pointer is no longer used.
    for (auto it = sections_.begin(); it != sections_.end();) {
        it = it->second.Empty() ? sections_.erase(it) : std::next(it);
    }
}

LineList YearNote::Lines() const {
    LineList lines;
    for (const auto& [file, section] : sections_) {
        lines.Add("[" + file + "]");
        // Spans are written before text entries, whatever order they were read in.
        for (const Span& span : section.spans) {
            lines.Add(std::to_string(span.year) + " " + std::to_string(span.first) + "-" +
                      std::to_string(span.last) + (span.fault ? kFaultMark : ""));
        }
        for (const Entry& entry : section.entries) {
            lines.Add(std::to_string(entry.year) + " " + entry.line);
        }
    }
    return lines;
}

bool YearNote::HasSectionFor(std::string_view prefix) const {
    for (const auto& [file, section] : sections_) {
        if (file.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

const YearNote::Section& YearNote::SectionOf(const std::string& file) const {
    // One shared empty section allows a reference to be returned without adding a key. A reference
    // to a noted section lasts only until that section is removed.
    static const Section kNone;
    const auto found = sections_.find(file);
    return found == sections_.end() ? kNone : found->second;
}

void YearNote::SetSection(const std::string& file, Section section) {
    if (section.Empty()) {
        sections_.erase(file);
    } else {
        sections_[file] = std::move(section);
    }
}

void YearNote::CopySection(const YearNote& from, const std::string& file) {
    // SetSection takes its section by value, so the copy is complete before the map changes, even
    // if `from` is this same note.
    SetSection(file, from.SectionOf(file));
}

std::vector<std::string> YearNote::Files() const {
    std::vector<std::string> files;
    for (const auto& [file, section] : sections_) {
        files.push_back(file);
    }
    return files;
}

std::vector<std::string> YearNote::FilesNamedByText() const {
    std::vector<std::string> files;
    for (const auto& [file, section] : sections_) {
        if (!section.entries.empty()) {
            files.push_back(file);
        }
    }
    return files;
}

LineTags YearNote::TagsOf(const std::string& file, const LineViews& lines, int name_year) const {
    LineTags tags(lines.size(), LineTag{static_cast<int16_t>(name_year), false});
    const auto found = sections_.find(file);
    if (found == sections_.end()) {
        return tags;
    }
    const Section& section = found->second;
    if (!section.entries.empty()) {
        // An entry has no line number, so each line with that text gets its year; if a text is
        // noted twice, emplace keeps the first year. The keys are views of strings in the section,
        // which outlives this map.
        std::unordered_map<std::string_view, int> noted;
        for (const Entry& entry : section.entries) {
            noted.emplace(entry.line, entry.year);
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto year = noted.find(lines[i]);
            if (year != noted.end()) {
                tags[i].year = static_cast<int16_t>(year->second);
            }
        }
    }
    // Spans are applied last and override the text entries. Span 3-5 sets indexes 2 to 4, and a
    // span reaching past the end of the file is cut off there.
    for (const Span& span : section.spans) {
        for (size_t i = span.first - 1; i < span.last && i < lines.size(); ++i) {
            tags[i] = LineTag{static_cast<int16_t>(span.year), span.fault};
        }
    }
    return tags;
}

// Groups neighbouring lines with equal tags. For name_year 2026 and the years 2026, 2026, 2027,
// 2027, 2027 the second group has i = 2 and end = 5, which gives span 3-5: `end` is one past the
// last index and so already the last line counted from 1.
YearNote::Section NotedSpans(const LineTags& tags, int name_year) {
    YearNote::Section section;
    const LineTag plain{static_cast<int16_t>(name_year), false};
    for (size_t i = 0; i < tags.size();) {
        size_t end = i + 1;
        while (end < tags.size() && tags[end] == tags[i]) {
            ++end;
        }
        // A fault within name_year is noted too, as it differs from the plain tag. Lines with year
        // 0 are left out, so TagsOf gives them name_year without a fault unless something else in
        // the section covers them.
        if (tags[i] != plain && tags[i].year != 0) {
            section.spans.push_back({i + 1, end, tags[i].year, tags[i].fault});
        }
        i = end;
    }
    return section;
}

}  // namespace pelerin
