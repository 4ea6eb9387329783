// The list of lines the processing pass works with: a station's lines, the error and RSSI
// lists, an archive, a month file, the remarks. Every line is a view into blocks of text the
// list keeps alive, so a line is held once however many lists show it, and millions of lines
// cost no allocation each.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/LineViews.h"

namespace pelerin {

class LineList {
  public:
    LineList() = default;
    LineList(std::initializer_list<std::string_view> lines);
    ~LineList() = default;
    // A copy shows the same text: blocks are shared, and neither list ever writes where the
    // other has a line.
    LineList(const LineList& other);
    LineList& operator=(const LineList& other);
    LineList(LineList&& other) noexcept;
    LineList& operator=(LineList&& other) noexcept;

    // Copies the line into the list's own text.
    void Add(std::string_view line);
    // Lines first .. first + count - 1 of `other`, sharing its text.
    void AddLines(const LineList& other, size_t first, size_t count);
    void AddStrings(const LineList& other) { AddLines(other, 0, other.Count()); }

    std::string_view Get(size_t index) const { return lines_.at(index); }
    size_t Count() const { return lines_.size(); }
    bool Empty() const { return lines_.empty(); }
    void Clear();

    // The lines, to reorder or drop in bulk. Only views taken from this list may go back in.
    LineViews& Lines() { return lines_; }
    const LineViews& Lines() const { return lines_; }

    // A line ends at CR, LF or CR LF; a last line without an ending still counts. Replaces
    // the contents; the file's bytes are read once and the lines point into them. Throws
    // FileError.
    void LoadFromFile(const std::string& path);
    void LoadFromText(std::string bytes);

    // Every line followed by CR LF, the whole file replaced atomically, written straight from
    // the blocks in as few pieces as the lines allow. Throws FileError.
    void SaveToFile(const std::string& path) const;
    std::string Text() const;

    bool operator==(const LineList& other) const { return lines_ == other.lines_; }

  private:
    // Every line is followed by CR LF in its block, so lines that follow one another in a
    // block are already the bytes of a file.
    void AddCopy(const char* data, size_t size);
    void AddBlock(size_t at_least);
    void Share(const LineList& other);

    LineViews lines_;
    // The blocks the lines point into: filled by this list, shared with another, or a file.
    std::vector<std::shared_ptr<const void>> blocks_;
    // The unused end of the last block this list made: no line of any list points there, so
    // only this list writes to it.
    char* free_ = nullptr;
    char* end_ = nullptr;
    // How far that block is mapped already.
    char* mapped_ = nullptr;
};

}  // namespace pelerin
