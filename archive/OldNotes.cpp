/*
 * Looks for year notes that name lines by their text and writes them back as sections of spans,
 * with the years worked out again from the kept transfers. RedateOldNotes gathers the lines of
 * each named file into a map from text to year, has DateAgain fill that map, and lays the result
 * over the years the old note gives. HoldOldNotes makes the check alone and changes nothing.
 */
#include "archive/OldNotes.h"

#include <unordered_map>

#include "archive/LineYear.h"
#include "archive/MonthData.h"
#include "archive/YearNote.h"
#include "platform/FileSystem.h"
#include "text/LineList.h"

namespace pelerin {

namespace {

// The years the rule gives now to the lines of `wanted`, from the latest transfer that holds
// each.
void DateAgain(const std::vector<KeptTransfer>& transfers, const std::string& code, int64_t margin,
               std::unordered_map<std::string, int>& wanted) {
    // Entries come in as 0 and leave the count when dated, so the walk ends once none is left. The
    // first transfer from the back that holds a line settles its year; the test for a year other
    // than 0 keeps earlier ones from changing it.
    size_t left = wanted.size();
    for (auto transfer = transfers.rbegin(); transfer != transfers.rend() && left > 0; ++transfer) {
        if (transfer->place.RunTime.year == 0) {
            continue;
        }
        for (const StationFile& station : transfer->stations) {
            if (station.code != code) {
                continue;
            }
            LineList lines;
            lines.LoadFromFile(station.path);
            std::vector<ClockFault> faults;
            LineTags tags;
            for (size_t i = 0; i < lines.Count(); ++i) {
                const auto found = wanted.find(std::string(lines.Get(i)));
                if (found == wanted.end() || found->second != 0) {
                    continue;
                }
                // Worked out only once a wanted line turns up, but then for the whole file, so
                // that tags[i] belongs to line i.
                if (tags.empty()) {
                    tags = DateStationLines(lines.Lines(), {transfer->place.RunTime, margin}, {},
                                            faults);
                }
                found->second = tags[i].year;
                --left;
            }
        }
    }
}

}  // namespace

namespace {

bool ReadNote(const std::string& path, YearNote& note) {
    if (!FileExists(path)) {
        return false;
    }
    LineList lines;
    lines.LoadFromFile(path);
    note.Read(lines);
    return true;
}

}  // namespace

bool HoldOldNotes(const std::vector<YearDirectory>& dirs) {
    for (const YearDirectory& dir : dirs) {
        YearNote note;
        if (ReadNote(dir.path + kYearNoteName, note) && !note.FilesNamedByText().empty()) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> RedateOldNotes(const std::vector<YearDirectory>& dirs, int64_t margin) {
    std::vector<std::string> rewritten;
    std::vector<KeptTransfer> transfers;
    bool listed = false;
    for (const YearDirectory& dir : dirs) {
        const std::string path = dir.path + kYearNoteName;
        YearNote note;
        if (!ReadNote(path, note)) {
            continue;
        }
        const std::vector<std::string> files = note.FilesNamedByText();
        if (files.empty()) {
            continue;
        }
        // The flag, not an empty list, tells that the transfers were looked up, so a lookup that
        // finds none is not repeated for the next note.
        if (!listed) {
            transfers = KeptTransfers(dirs);
            listed = true;
        }
        for (const std::string& name : files) {
            const std::string file = dir.path + name;
            YearNote::Section section;
            if (FileExists(file)) {
                LineList held;
                held.LoadFromFile(file);
                // Every line of the file, since the rule put unnoted lines a year off as well:
                // 0 until a transfer dates it.
                std::unordered_map<std::string, int> again;
                for (const std::string_view line : held.Lines()) {
                    again.emplace(line, 0);
                }
                DateAgain(transfers, name.substr(0, 3), margin, again);
                // Starts from the years the old note gives, so it has to come before SetSection. A
                // line that `again` holds with 2025 is set to 2025, one still at 0 keeps its tag.
                LineTags tags = note.TagsOf(name, held.Lines(), NameYear(file));
                for (size_t i = 0; i < held.Count(); ++i) {
                    const auto found = again.find(std::string(held.Get(i)));
                    if (found != again.end() && found->second != 0) {
                        tags[i].year = static_cast<int16_t>(found->second);
                    }
                }
                section = NotedSpans(tags, NameYear(file));
            }
            note.SetSection(name, std::move(section));
        }
        if (note.Empty()) {
            RemoveFileDurably(path);
        } else {
            note.Lines().SaveToFile(path);
        }
        rewritten.push_back(path);
    }
    return rewritten;
}

}  // namespace pelerin
