// "YEARS.DAT" in a data directory: the lines of its year archives and month files that were
// recorded in another year than their file's name says. The turn of the year leaves a few such
// lines where the files alone cannot tell (January lines in the old year's archive), and so
// does a logger whose clock runs ahead; the filing knows their year and writes it down here.
//
// A section per file, in order of name: "[K0126000.dat]", then one line per noted line: the
// four-digit year, a blank and the line as the file holds it. Windows-1252, CR LF.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/LineList.h"

namespace pelerin {

constexpr char kYearNoteName[] = "YEARS.DAT";

class YearNote {
  public:
    struct Entry {
        int year;
        std::string line;
    };

    // Lines that are neither a section nor an entry of one are passed over.
    void Read(const LineList& lines);
    LineList Lines() const;

    bool Empty() const { return sections_.empty(); }
    bool HasSection(const std::string& file) const { return sections_.count(file) != 0; }
    // Whether any section's file name begins with `prefix` (a station code).
    bool HasSectionFor(std::string_view prefix) const;
    const std::vector<Entry>& Section(const std::string& file) const;
    // An empty section removes the file's.
    void SetSection(const std::string& file, std::vector<Entry> entries);
    // The section of `file` made as `from` has it (removed when `from` has none).
    void CopySection(const YearNote& from, const std::string& file);
    // The names of the files with a section, in order.
    std::vector<std::string> Files() const;
    // The noted year of `line` in `file`, or 0.
    int YearOf(const std::string& file, std::string_view line) const;

  private:
    std::map<std::string, std::vector<Entry>> sections_;
    // Built on first look-up.
    mutable std::map<std::string, std::unordered_map<std::string_view, int>> index_;
};

}  // namespace pelerin
