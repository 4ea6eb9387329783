#include "archive/YearNote.h"

namespace pelerin {

namespace {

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

}  // namespace

void YearNote::Read(const LineList& lines) {
    sections_.clear();
    index_.clear();
    std::vector<Entry>* section = nullptr;
    for (const std::string_view line : lines.Lines()) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = &sections_[std::string(line.substr(1, line.size() - 2))];
        } else if (section != nullptr && IsYearEntry(line)) {
            const int year = (line[0] - '0') * 1000 + (line[1] - '0') * 100 + (line[2] - '0') * 10 +
                             (line[3] - '0');
            section->push_back({year, std::string(line.substr(5))});
        }
    }
    for (auto it = sections_.begin(); it != sections_.end();) {
        it = it->second.empty() ? sections_.erase(it) : std::next(it);
    }
}

LineList YearNote::Lines() const {
    LineList lines;
    for (const auto& [file, entries] : sections_) {
        lines.Add("[" + file + "]");
        for (const Entry& entry : entries) {
            lines.Add(std::to_string(entry.year) + " " + entry.line);
        }
    }
    return lines;
}

bool YearNote::HasSectionFor(std::string_view prefix) const {
    for (const auto& [file, entries] : sections_) {
        if (file.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

const std::vector<YearNote::Entry>& YearNote::Section(const std::string& file) const {
    static const std::vector<Entry> kNone;
    const auto found = sections_.find(file);
    return found == sections_.end() ? kNone : found->second;
}

void YearNote::SetSection(const std::string& file, std::vector<Entry> entries) {
    index_.erase(file);
    if (entries.empty()) {
        sections_.erase(file);
    } else {
        sections_[file] = std::move(entries);
    }
}

void YearNote::CopySection(const YearNote& from, const std::string& file) {
    SetSection(file, from.Section(file));
}

std::vector<std::string> YearNote::Files() const {
    std::vector<std::string> files;
    for (const auto& [file, entries] : sections_) {
        files.push_back(file);
    }
    return files;
}

int YearNote::YearOf(const std::string& file, std::string_view line) const {
    const auto section = sections_.find(file);
    if (section == sections_.end()) {
        return 0;
    }
    auto index = index_.find(file);
    if (index == index_.end()) {
        index = index_.emplace(file, std::unordered_map<std::string_view, int>()).first;
        for (const Entry& entry : section->second) {
            index->second.emplace(entry.line, entry.year);
        }
    }
    const auto found = index->second.find(line);
    return found == index->second.end() ? 0 : found->second;
}

}  // namespace pelerin
