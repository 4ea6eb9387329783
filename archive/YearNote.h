// "YEARS.DAT" in a data directory: which lines of its year archives and month files were
// recorded in another year than their file's name says, and which were filed under a fault of
// their logger's clock. The turn of the year leaves a few such lines where the files alone
// cannot tell (January lines in the old year's archive), and so does a logger whose clock
// jumps; the filing knows their year and writes it down here.
//
// A section per file, in order of name: "[K0126000.dat]", then one line per stretch of lines
// of one year: the four-digit year, a blank, the numbers of the stretch's first and last lines
// in the file (from 1) joined by "-", and " urfejl" for lines filed under a clock fault
// ("2027 120-143 urfejl"). Earlier versions wrote one line per noted line instead: the year, a
// blank and the line as the file holds it; such entries are still read. Windows-1252, CR LF.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "archive/LineYear.h"
#include "text/LineList.h"

namespace pelerin {

constexpr char kYearNoteName[] = "YEARS.DAT";

class YearNote {
  public:
    // Lines `first` to `last` of the file, counted from 1.
    struct Span {
        size_t first = 0;
        size_t last = 0;
        int year = 0;
        bool fault = false;
        bool operator==(const Span& o) const {
            return first == o.first && last == o.last && year == o.year && fault == o.fault;
        }
    };
    // A line named by its text, as earlier versions noted it.
    struct Entry {
        int year = 0;
        std::string line;
        bool operator==(const Entry& o) const { return year == o.year && line == o.line; }
    };
    struct Section {
        std::vector<Span> spans;
        std::vector<Entry> entries;
        bool Empty() const { return spans.empty() && entries.empty(); }
        bool operator==(const Section& o) const { return spans == o.spans && entries == o.entries; }
    };

    // Lines that are neither a section nor an entry of one are passed over.
    void Read(const LineList& lines);
    LineList Lines() const;

    bool Empty() const { return sections_.empty(); }
    bool HasSection(const std::string& file) const { return sections_.count(file) != 0; }
    // Whether any section's file name begins with `prefix` (a station code).
    bool HasSectionFor(std::string_view prefix) const;
    const Section& SectionOf(const std::string& file) const;
    // An empty section removes the file's.
    void SetSection(const std::string& file, Section section);
    // The section of `file` made as `from` has it (removed when `from` has none).
    void CopySection(const YearNote& from, const std::string& file);
    // The names of the files with a section, in order.
    std::vector<std::string> Files() const;
    // The files whose sections still name lines by their text.
    std::vector<std::string> FilesNamedByText() const;

    // The tags of a file's lines: as its section notes them, and of `name_year` with no fault
    // where it notes nothing.
    LineTags TagsOf(const std::string& file, const LineViews& lines, int name_year) const;

  private:
    std::map<std::string, Section> sections_;
};

// The stretches of lines whose tags are not those of a line of `name_year` without a fault.
YearNote::Section NotedSpans(const LineTags& tags, int name_year);

}  // namespace pelerin
