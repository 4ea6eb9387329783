#include "fuzz/ArchiveTarget.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/ArchiveNames.h"
#include "archive/LineFields.h"
#include "archive/MonthData.h"
#include "archive/YearNote.h"
#include "fuzz/ScratchDir.h"
#include "platform/Errors.h"
#include "support/TestClock.h"
#include "text/TextParts.h"

namespace pelerin {

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;
using Counts = std::map<std::string, size_t>;

// Longer inputs only make each run slower; the paths are all reached with less.
constexpr size_t kMaxInput = 4096;
// Filing reads its lines in this year; leap, so 29-02 is a day.
constexpr int kFilingYear = 2008;

const char kUnreadable[] = "Dato tid eller udsnr fejl ";
const char kDuplicate[] = "Data dublet  ";
const char kOutOfOrder[] = "Koks i data : ";
const char kRestart[] = "Genstart       : ";
const char kGap[] = "Hul i data     : ";
// Stands for the remarks of the station filed before; no check ever gives this text.
const char kLeftOver[] = "left from before";
const char kCode[] = "K01";

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

Lines Texts(const LineList& list) {
    return {list.Lines().begin(), list.Lines().end()};
}

LineList ListOf(const Lines& lines) {
    LineList list;
    for (const auto& line : lines) {
        list.Add(line);
    }
    return list;
}

Lines SplitLines(const std::string& bytes) {
    LineList list;
    list.LoadFromText(bytes);
    return Texts(list);
}

Counts CountLines(const Lines& lines) {
    Counts counts;
    for (const auto& line : lines) {
        ++counts[line];
    }
    return counts;
}

size_t CountOf(const Counts& counts, const std::string& line) {
    const auto found = counts.find(line);
    return found == counts.end() ? 0 : found->second;
}

// `part` is `whole` with lines left out.
bool IsSubsequence(const Lines& part, const Lines& whole) {
    size_t at = 0;
    for (const auto& line : part) {
        while (at < whole.size() && whole[at] != line) {
            ++at;
        }
        if (at == whole.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

bool Readable(const std::string& line, int year) {
    int number = 0;
    DateTime time;
    return ReadSequenceNumber(SequenceText(line), number) &&
           ReadDateTime(DateTimeText(line), year, time);
}

// The remarks, taken apart: which lines they name and how often each kind names a line.
struct Remarks {
    Lines named;  // in the order given
    Counts unreadable;
    Counts duplicates;
    Counts out_of_order;
};

std::string ReadRemarks(const Lines& remarks, Remarks& read) {
    for (size_t i = 0; i < remarks.size(); ++i) {
        const std::string& remark = remarks[i];
        Counts* kind = nullptr;
        std::string line;
        if (remark == kUnreadable) {
            if (i + 1 == remarks.size()) {
                return "an unreadable-line remark without its line";
            }
            kind = &read.unreadable;
            line = remarks[++i];
        } else if (StartsWith(remark, kDuplicate)) {
            kind = &read.duplicates;
            line = remark.substr(sizeof kDuplicate - 1);
        } else if (StartsWith(remark, kOutOfOrder)) {
            kind = &read.out_of_order;
            line = remark.substr(sizeof kOutOfOrder - 1);
        } else if (StartsWith(remark, kRestart) || StartsWith(remark, kGap)) {
            continue;
        } else {
            return "a remark of no known kind: " + remark;
        }
        ++(*kind)[line];
        read.named.push_back(std::move(line));
    }
    return "";
}

std::string CheckSequenceRun(const Lines& input, int year) {
    TestClock clock({year, 6, 15, 12, 0, 0});
    TMonthData month_data(clock);
    LineList list = ListOf(input);
    LineList remarks{kLeftOver};
    month_data.CheckSequence(list, remarks);
    const Lines kept = Texts(list);

    if (kept.empty() || kept.front() != input.front()) {
        return "the first line was not kept";
    }
    if (!IsSubsequence(kept, input)) {
        return "a kept line out of order or not in the input";
    }
    // A kept line was compared with the line kept before it, in the state that line left, and
    // the same comparison comes again over the kept lines alone.
    LineList again = list;
    LineList again_remarks;
    month_data.CheckSequence(again, again_remarks);
    if (Texts(again) != kept) {
        return "a second check over the kept lines removed more";
    }

    Remarks read;
    const std::string broken = ReadRemarks(Texts(remarks), read);
    if (!broken.empty()) {
        return broken;
    }
    // The check moves through the lines once, front to back, remarking as it goes; one line
    // can be named more than once.
    size_t at = 0;
    for (const auto& line : read.named) {
        while (at < input.size() && input[at] != line) {
            ++at;
        }
        if (at == input.size()) {
            return "a remark out of turn or on no line of the input: " + line;
        }
    }

    const Counts in = CountLines(input);
    const Counts out = CountLines(kept);
    for (const auto& [line, count] : read.duplicates) {
        if (CountOf(out, line) == 0) {
            return "a duplicate of no kept line: " + line;
        }
    }
    // A duplicate remark stands for one removed line, an out-of-order remark for the first
    // line of a removed run.
    for (const auto& [line, count] : in) {
        const size_t removed = count - CountOf(out, line);
        const size_t remarked = CountOf(read.duplicates, line) + CountOf(read.out_of_order, line);
        if (removed < remarked) {
            return "a removal remarked on a line that stayed: " + line;
        }
        if (read.out_of_order.empty() && removed != remarked) {
            return "a line removed without a remark: " + line;
        }
    }
    if (kept.back() != input.back() && read.out_of_order.empty()) {
        return "the last line removed outside an out-of-order run";
    }

    // Every line but the last is read at least once, and every failed reading names it.
    Counts unreadable;
    for (size_t i = 0; i + 1 < input.size(); ++i) {
        if (!Readable(input[i], year)) {
            ++unreadable[input[i]];
        }
    }
    for (const auto& [line, count] : unreadable) {
        if (CountOf(read.unreadable, line) < count) {
            return "an unreadable line not named: " + line;
        }
    }
    return "";
}

// Lines of one year in strictly rising time, one per byte: nothing in them is for a check to
// remove, so filing must keep every one.
Lines RisingLines(const std::string& steps) {
    Lines lines;
    DateTime t{kFilingYear, 1, 1, 0, 0, 0};
    int sequence = 0;
    for (const char step : steps) {
        const int size = static_cast<unsigned char>(step);
        // Up to three months a step, so a few bytes reach across the year.
        t = AddSeconds(t, 60 * (1 + 2 * size * size));
        if (t.year != kFilingYear) {
            break;
        }
        sequence = sequence % 9999 + 1;
        char line[64];
        std::snprintf(line, sizeof line, "K01 %04d %02d-%02d %02d:%02d:%02d 0012.3 ", sequence,
                      t.day, t.month, t.hour, t.minute, t.second);
        lines.push_back(line);
    }
    return lines;
}

// As the filing does: a file cut off in its last line leaves a line too short to be one.
void DropShortLastLine(Lines& lines) {
    if (!lines.empty() && lines.back().size() < 2) {
        lines.pop_back();
    }
}

// The part of a month file's name that the month text of its lines becomes.
std::string NameSafe(std::string_view month) {
    std::string text(month);
    for (char& c : text) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    return text;
}

std::string YearText(unsigned year) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", year);
    return text;
}

bool IsNewYearMonth(const std::string& month) {
    return month == "01" || month == "02";
}

// The month of the month file `path` of the directory and year `prefix` names.
bool MonthOfFile(const std::string& path, const std::string& prefix, std::string& month) {
    const std::string suffix = "m.dat";
    if (!StartsWith(path, prefix) || !EndsWith(path, suffix) ||
        path.size() < prefix.size() + suffix.size()) {
        return false;
    }
    month = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    return month.size() <= 2 && month.find('/') == std::string::npos;
}

// Every file below `root` by its path relative to it; anything but the directories made
// beforehand and plain files is wrong.
std::string Walk(const std::string& root, const std::set<std::string>& dirs,
                 std::map<std::string, std::string>& files) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().string().substr(root.size() + 1);
        const fs::file_status status = entry.symlink_status();
        if (fs::is_directory(status)) {
            if (dirs.count(relative) == 0) {
                return "a directory made: " + relative;
            }
        } else if (fs::is_regular_file(status)) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[relative] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            return "an entry that is no file: " + relative;
        }
    }
    return "";
}

// Byte 1: the two-digit year of the run. Byte 2: bit 0 the year changed, bit 1 no archive
// file, bit 2 the rest makes rising lines instead of being lines. Byte 3: the share of the
// rest, in 256ths, that is the archive. The station's data directory sits one level below the
// scratch directory, so a file written beside it shows in the walk.
std::string CheckFiling(const std::string& bytes) {
    if (bytes.size() < 4) {
        return "";
    }
    const unsigned flags = static_cast<unsigned char>(bytes[2]);
    const bool year_changed = (flags & 1) != 0;
    // Two-digit years are 20yy: a year that turns is 2001 or later.
    const unsigned year_byte = static_cast<unsigned char>(bytes[1]);
    const unsigned new_year = year_changed ? year_byte % 99 + 1 : year_byte % 100;
    const bool archive_file = (flags & 2) == 0;
    const bool rising = (flags & 4) != 0;
    const unsigned old_year = year_changed ? (new_year + 99) % 100 : new_year;
    const size_t share = archive_file ? static_cast<unsigned char>(bytes[3]) : 0;
    const std::string rest = bytes.substr(4);

    std::string archive_bytes;
    Lines new_input;
    if (rising) {
        const Lines lines = RisingLines(rest);
        const auto split = static_cast<std::ptrdiff_t>(lines.size() * share / 256);
        archive_bytes = ListOf(Lines(lines.begin(), lines.begin() + split)).Text();
        new_input.assign(lines.begin() + split, lines.end());
    } else {
        const size_t split = rest.size() * share / 256;
        archive_bytes = rest.substr(0, split);
        new_input = SplitLines(rest.substr(split));
    }
    Lines filed = archive_file ? SplitLines(archive_bytes) : Lines{};
    DropShortLastLine(filed);
    Lines new_kept = new_input;
    DropShortLastLine(new_kept);
    filed.insert(filed.end(), new_kept.begin(), new_kept.end());

    ScratchDir scratch("archive");
    if (scratch.Path().empty()) {
        return "no scratch directory";
    }
    const std::string cur = "w/cur/";
    const std::string prev = year_changed ? "w/prev/" : cur;
    std::set<std::string> dirs{"w", "w/cur"};
    if (year_changed) {
        dirs.insert({"w/prev", "w/prev/rawdata"});
    }
    for (const auto& dir : dirs) {
        fs::create_directories(scratch.Path() + "/" + dir);
    }
    const std::string old_prefix = prev + kCode + YearText(old_year);
    const std::string new_prefix = cur + kCode + YearText(new_year);
    const std::string archive_path = old_prefix + "000.dat";
    const std::string set_aside =
        "w/prev/rawdata/" + std::string(kCode) + YearText(old_year) + "000.dat";
    if (archive_file) {
        std::ofstream(scratch.Path() + "/" + archive_path, std::ios::binary) << archive_bytes;
    }

    TestClock clock({kFilingYear, 6, 15, 12, 0, 0});
    TMonthData month_data(clock);
    // The run's time dates the new lines as one run; at the end of the run's year, every line
    // of a year lies before it.
    const FilingPlace place{scratch.Path() + "/" + cur,
                            scratch.Path() + "/" + prev,
                            static_cast<uint16_t>(new_year),
                            static_cast<uint16_t>(old_year),
                            year_changed,
                            DateTime{CenturyYear(static_cast<int>(new_year)), 12, 31, 23, 59, 0}};
    LineList new_lines = ListOf(new_input);
    LineList remarks{kLeftOver};
    bool refused = false;
    try {
        month_data.FileStation(place, kCode, new_lines, remarks);
    } catch (const FileError&) {
        refused = true;
    }

    std::map<std::string, std::string> files;
    const std::string stray = Walk(scratch.Path(), dirs, files);
    if (!stray.empty()) {
        return stray;
    }
    // A year note speaks only of lines that stand in a file beside it, in another year than
    // the file's name says.
    for (const std::string& dir : {cur, prev}) {
        const auto note_file = files.find(dir + kYearNoteName);
        if (note_file == files.end()) {
            continue;
        }
        LineList note_lines;
        note_lines.LoadFromText(note_file->second);
        YearNote note;
        note.Read(note_lines);
        if (note.Empty()) {
            return "an empty year note in " + dir;
        }
        for (const auto& [path, content] : files) {
            if (path.compare(0, dir.size(), dir) != 0 ||
                path.find('/', dir.size()) != std::string::npos) {
                continue;
            }
            const std::string name = path.substr(dir.size());
            LineList held;
            held.LoadFromText(content);
            const YearNote::Section& section = note.SectionOf(name);
            if (!section.entries.empty()) {
                return "a year noted by a line's text in " + name;
            }
            for (const YearNote::Span& span : section.spans) {
                if (span.last > held.Count()) {
                    return "a year noted for lines its file does not hold: " + name;
                }
                if (span.year == NameYear(path) && !span.fault) {
                    return "a year noted that the file's name gives: " + name;
                }
            }
        }
        files.erase(note_file);
    }
    std::map<std::string, std::string> months;
    for (const auto& [path, content] : files) {
        std::string month;
        if (path == archive_path || path == new_prefix + "000.dat" ||
            (year_changed && path == set_aside)) {
            continue;
        }
        if (MonthOfFile(path, new_prefix, month)) {
            if (year_changed && !IsNewYearMonth(month)) {
                return "a month of the old year in the new directory: " + path;
            }
        } else if (year_changed && MonthOfFile(path, old_prefix, month)) {
            if (IsNewYearMonth(month)) {
                return "a month of the new year in the old directory: " + path;
            }
        } else {
            return "a file outside its places: " + path;
        }
        months[path] = month;
    }
    if (refused) {
        return "";
    }
    if (!remarks.Empty() && remarks.Lines().front() == kLeftOver) {
        return "the remarks of the station before were left";
    }

    if (filed.empty()) {
        for (const auto& [path, content] : files) {
            if (path != archive_path || content != archive_bytes) {
                return "a file written with nothing to file: " + path;
            }
        }
        return remarks.Empty() ? "" : "remarks with nothing filed";
    }
    Counts written;
    bool archive_written = false;
    for (const auto& [path, content] : files) {
        if (year_changed && path == set_aside) {
            if (!archive_file || content != archive_bytes) {
                return "the old archive set aside is not the old archive";
            }
            continue;
        }
        LineList read_back;
        read_back.LoadFromText(content);
        if (read_back.Text() != content) {
            return "a file not written as whole lines: " + path;
        }
        const Lines lines = Texts(read_back);
        const auto month = months.find(path);
        for (const auto& line : lines) {
            if (month != months.end() && NameSafe(MonthText(line)) != month->second) {
                return "a line of another month in " + path + ": " + line;
            }
            ++written[line];
        }
        if (rising && !IsSubsequence(lines, filed)) {
            return "rising lines filed out of order in " + path;
        }
        archive_written = archive_written || (month == months.end() && !lines.empty());
    }
    if (!archive_written) {
        return "no archive holds the filed lines";
    }
    const Counts in = CountLines(filed);
    for (const auto& [line, count] : written) {
        if (count > CountOf(in, line)) {
            return "a line filed more often than it came: " + line;
        }
    }
    if (rising && written != in) {
        return "a rising line lost in filing";
    }
    return "";
}

}  // namespace

std::string CheckArchive(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) {
        return "";
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        if ((data[0] & 1) != 0) {
            return CheckFiling(bytes);
        }
        const Lines input = SplitLines(bytes.substr(1));
        if (input.empty()) {
            return "";
        }
        return CheckSequenceRun(input, (data[0] & 2) != 0 ? 2008 : 2007);
    } catch (const std::exception& e) {
        return std::string("an exception: ") + e.what();
    }
}

}  // namespace pelerin
