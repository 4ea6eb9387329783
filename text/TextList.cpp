/*
 * Edits a vector of strings by position and turns it into file text and back; both load calls end
 * in LoadFromText, and SaveToFile writes just what Text builds.
 */
#include "text/TextList.h"

#include <stdexcept>

#include "platform/FileSystem.h"
#include "text/LineList.h"

namespace pelerin {

void TextList::Insert(size_t index, std::string line) {
    // An index equal to the count is allowed and appends; Delete needs an existing line.
    if (index > lines_.size()) {
        throw std::out_of_range("TextList::Insert");
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void TextList::Delete(size_t index) {
    if (index >= lines_.size()) {
        throw std::out_of_range("TextList::Delete");
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TextList::AddStrings(const TextList& other) {
    lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
}

void TextList::LoadFromFile(const std::string& path) {
    // The file is read before the list is touched, so a read that throws leaves the old lines.
    LoadFromText(ReadWholeFile(path));
}

void TextList::LoadFromText(const std::string& bytes) {
    // One reading of line endings for every file.
    LineList lines;
    lines.LoadFromText(bytes);
    // Copies each view into a string of its own, since `lines` ends with this call.
    lines_.assign(lines.Lines().begin(), lines.Lines().end());
}

std::string TextList::Text() const {
    size_t total = 0;
    for (const auto& line : lines_) {
        total += line.size() + 2;
    }
    std::string bytes;
    bytes.reserve(total);
    for (const auto& line : lines_) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

void TextList::SaveToFile(const std::string& path) const {
    SaveFileAtomically(path, Text());
}

}  // namespace pelerin
