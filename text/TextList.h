// An ordered list of Windows-1252 strings that loads from and saves to a text file.
#pragma once

#include <string>
#include <vector>

namespace pelerin {

class TextList {
  public:
    TextList() = default;
    virtual ~TextList() = default;
    TextList(const TextList&) = default;
    TextList& operator=(const TextList&) = default;
    TextList(TextList&&) = default;
    TextList& operator=(TextList&&) = default;
    TextList(std::initializer_list<std::string> lines) : lines_(lines) {}

    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Insert(size_t index, std::string line);
    void Delete(size_t index);
    const std::string& Get(size_t index) const { return lines_.at(index); }
    void Put(size_t index, std::string line) { lines_.at(index) = std::move(line); }
    size_t Count() const { return lines_.size(); }
    bool Empty() const { return lines_.empty(); }
    void Clear() { lines_.clear(); }
    void AddStrings(const TextList& other);

    // The lines themselves, for bulk work that would be quadratic through Delete.
    std::vector<std::string>& Lines() { return lines_; }
    const std::vector<std::string>& Lines() const { return lines_; }

    // A line ends at CR, LF or CR LF; a last line without an ending still counts.
    // Replaces the contents. Throws FileError.
    void LoadFromFile(const std::string& path);
    void LoadFromText(const std::string& bytes);

    // Every line followed by CR LF, the whole file replaced atomically. Throws FileError.
    void SaveToFile(const std::string& path) const;
    std::string Text() const;

    bool operator==(const TextList& other) const { return lines_ == other.lines_; }

  private:
    std::vector<std::string> lines_;
};

}  // namespace pelerin
