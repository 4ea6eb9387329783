/*
 * Finds the year that each line of a station's archive file belongs to, which matters around the
 * turn of the year. ArchiveFilesIn reads the names and stamps of the listed files and marks those
 * whose December lines belong to the year before. FileYears then answers line by line, from the
 * section of the year note, next year's first transfer and, last, that mark. The transfer must be
 * handed over before Of is asked, or its lines get the file's own year.
 */
#include "store/ArchiveFiles.h"

#include <algorithm>
#include <map>
#include <utility>

#include "archive/ArchiveNames.h"
#include "archive/LineFields.h"
#include "store/Digest.h"

namespace pelerin {

namespace {

// Compares as text, which holds for two digits. The empty month of a year file fails on its size,
// and December is left out on purpose: it is the month in question.
bool EarlyMonth(const std::string& month) {
    return month.size() == 2 && month >= "01" && month <= "11";
}

// At the turn of the year these months are the new year's: the filing's own table.
bool NewYearMonth(std::string_view month) {
    return month == "01" || month == "02";
}

}  // namespace

bool ReadArchiveFileName(const std::string& name, ArchiveFile& file) {
    // The fixed positions below rely on this check; a refused name leaves `file` untouched.
    if (!IsArchiveName(name)) {
        return false;
    }
    const std::string tail = name.substr(5, 3);
    file.name = name;
    file.station = name.substr(0, 3);
    file.year = NameYear(name);
    // A tail of "000" is the year file and gives an empty month; otherwise the first two
    // characters are the month, so "030" gives "03".
    file.month = tail == "000" ? "" : tail.substr(0, 2);
    return true;
}

std::vector<ArchiveFile> ArchiveFilesIn(const std::vector<ListedFile>& listed,
                                        const SetAsideArchive& set_aside) {
    std::vector<ArchiveFile> files;
    // The oldest month file of January to November, per station and year.
    std::map<std::pair<std::string, int>, int64_t> oldest_early;
    for (const ListedFile& entry : listed) {
        ArchiveFile file;
        if (!ReadArchiveFileName(entry.name, file)) {
            continue;
        }
        file.stamp = entry.stamp;
        if (EarlyMonth(file.month)) {
            const auto key = std::make_pair(file.station, file.year);
            const auto found = oldest_early.find(key);
            if (found == oldest_early.end() || entry.stamp.mtime_ns < found->second) {
                oldest_early[key] = entry.stamp.mtime_ns;
            }
        }
        files.push_back(std::move(file));
    }
    // A second pass, since the mark needs the oldest early month of the station and year, which is
    // known only once the whole list is read.
    for (ArchiveFile& file : files) {
        const auto found = oldest_early.find({file.station, file.year});
        // Written in the same run counts as after: the run moves the months out first.
        const bool first_of_its_year =
            found == oldest_early.end() || found->second > file.stamp.mtime_ns;
        // Only a year file or a December file can be marked. A year file stamped 100 beside a
        // January file stamped 200 qualifies if the year before was set aside; stamped 200 as
        // well, it does not.
        file.december_before = (file.month.empty() || file.month == "12") && first_of_its_year &&
                               set_aside(file.station, file.year - 1);
    }
    return files;
}

// In a marked file of 2026 a December line gives 2025, and lines of other months 2026.
int YearOfLine(const ArchiveFile& file, std::string_view line) {
    return file.december_before && MonthText(line) == "12" ? file.year - 1 : file.year;
}

uint64_t SectionDigest(const YearNote::Section& section) {
    if (section.Empty()) {
        return 0;
    }
    // Set under an empty name, so the digest does not depend on the name the section is kept
    // under.
    YearNote alone;
    alone.SetSection("", section);
    Digest digest;
    const LineList lines = alone.Lines();
    for (size_t i = 1; i < lines.Count(); ++i) {
        digest.Add(lines.Get(i));
        digest.Add("\r\n");
    }
    return digest.Value();
}

std::string NextYearsFirstTransfer(const std::string& directory, const ArchiveFile& file) {
    const size_t slash = directory.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : directory.substr(0, slash);
    const std::string name = slash == std::string::npos ? directory : directory.substr(slash + 1);
    // Only a year file in the directory of its own year has such a transfer; others give an empty
    // path. Whether the file exists is not checked here.
    if (!file.month.empty() || name != YearDirectoryName(file.year)) {
        return "";
    }
    const int next_year = file.year + 1;
    return parent + "/" + YearDirectoryName(next_year) + "/rawdata/" +
           StationFileName(file.station, DataNumberText(YearOfCentury(next_year), 1));
}

FileYears::FileYears(const ArchiveFile& file, const YearNote::Section& section)
    : file_(file), spans_(section.spans) {
    for (const YearNote::Entry& entry : section.entries) {
        noted_.emplace(entry.line, entry.year);
    }
    // Of finds its stretch by binary search, which needs them in order of their first line.
    std::sort(spans_.begin(), spans_.end(),
              [](const YearNote::Span& a, const YearNote::Span& b) { return a.first < b.first; });
}

void FileYears::TakeNextYearsFirstTransfer(std::string bytes) {
    // The bytes move into the member before they are cut, so the views taken below point into
    // storage that outlives this call.
    first_transfer_ = std::move(bytes);
    const std::string_view text = first_transfer_;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(at, end - at);
        if (NewYearMonth(MonthText(line))) {
            next_year_.insert(line);
        }
        // CR LF counts as one line end, and a lone CR or LF as one too.
        const bool cr_lf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        at = end + (cr_lf ? 2 : 1);
    }
}

// The first source that knows the line wins: a noted stretch by its number, a noted line by its
// text, next year's first transfer, then the rule of YearOfLine.
int FileYears::Of(size_t index, std::string_view line) const {
    if (!spans_.empty()) {
        // The last stretch that begins at or before the line.
        const size_t number = index + 1;
        auto after =
            std::upper_bound(spans_.begin(), spans_.end(), number,
                             [](size_t n, const YearNote::Span& span) { return n < span.first; });
        if (after != spans_.begin() && std::prev(after)->last >= number) {
            return std::prev(after)->year;
        }
    }
    if (!noted_.empty()) {
        const auto noted = noted_.find(line);
        if (noted != noted_.end()) {
            return noted->second;
        }
    }
    // Holds only January and February lines, so a December line found in that transfer too does
    // not move to the next year.
    if (!next_year_.empty() && next_year_.count(line) != 0) {
        return file_.year + 1;
    }
    return YearOfLine(file_, line);
}

}  // namespace pelerin
