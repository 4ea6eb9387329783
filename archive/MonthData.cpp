#include "archive/MonthData.h"

#include "archive/LineFields.h"
#include "archive/SequenceCheck.h"
#include "platform/FileSystem.h"
#include "text/IntText.h"

namespace pelerin {

namespace {

// In the first run of a new year, the months that are moved out belong to the new year when
// they are the first two of it, and to the year just ended otherwise.
const char* const kNewYearMonths[] = {"01", "02"};

bool IsNewYearMonth(const std::string& month) {
    for (const char* new_year_month : kNewYearMonths) {
        if (month == new_year_month) {
            return true;
        }
    }
    return false;
}

std::string YearText(uint16_t year) {
    return ZeroPad(year, 2);
}

// A line shorter than two characters at the very end is what a file cut off in the middle
// of its last line leaves behind.
void DropShortLastLine(LineList& list) {
    if (!list.Empty() && list.Lines().back().size() < 2) {
        list.Lines().pop_back();
    }
}

// The month comes from the lines; a damaged line must not turn it into another path.
std::string NameSafe(std::string text) {
    for (char& c : text) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    return text;
}

// The month file of `month`: at the turn of the year, months 01 and 02 are the new year's.
std::string MonthFileName(const FilingPlace& place, const std::string& month,
                          const std::string& code) {
    if (place.YearChanged && !IsNewYearMonth(month)) {
        return place.PrevDataDir + code + YearText(place.OldYear) + NameSafe(month) + "m.dat";
    }
    return place.DataDir + code + YearText(place.NewYear) + NameSafe(month) + "m.dat";
}

}  // namespace

void TMonthData::FileStation(const FilingPlace& place, const std::string& code, LineList& new_lines,
                             LineList& remarks) {
    const std::string old_archive = place.PrevDataDir + code + YearText(place.OldYear) + "000.dat";
    const std::string new_archive = place.DataDir + code + YearText(place.NewYear) + "000.dat";
    const std::string& archive = place.YearChanged ? old_archive : new_archive;

    LineList work_list;
    if (FileExists(archive)) {
        work_list.LoadFromFile(archive);
        DropShortLastLine(work_list);
    }
    DropShortLastLine(new_lines);
    work_list.AddStrings(new_lines);
    if (work_list.Empty()) {
        // Nothing to file: the remarks of an earlier station must not show up as this one's.
        remarks.Clear();
        return;
    }

    const std::string first_month(MonthText(work_list.Lines().front()));
    const std::string last_month(MonthText(work_list.Lines().back()));
    const bool months_differ = first_month != last_month;
    if (months_differ) {
        SplitMonths(place, work_list, first_month, last_month, code);
    }
    if (place.YearChanged && months_differ && FileExists(new_archive)) {
        // A run of the new year that was cut short after it had filed this station starts
        // the new year again: the archive it began holds lines that are nowhere else in the
        // archives, so they stay in front of this run's.
        LineList begun;
        begun.LoadFromFile(new_archive);
        DropShortLastLine(begun);
        begun.AddStrings(work_list);
        work_list = std::move(begun);
    }
    CheckSequence(work_list, remarks);

    work_list.SaveToFile(place.YearChanged && !months_differ ? old_archive : new_archive);
    if (place.YearChanged && months_differ) {
        // The old year's archive has given up its lines; it is kept aside, never replaced.
        MoveFileNoReplace(old_archive, place.PrevDataDir + "rawdata/" + code +
                                           YearText(place.OldYear) + "000.dat");
    }
}

void TMonthData::SplitMonths(const FilingPlace& place, LineList& work_list, std::string first_month,
                             const std::string& last_month, const std::string& code) {
    LineList group;
    LineList group_remarks;
    LineViews& lines = work_list.Lines();
    size_t moved = 0;
    do {
        size_t end = moved;
        while (end < lines.size() && MonthText(lines[end]) == first_month) {
            ++end;
        }
        group.Clear();
        group.AddLines(work_list, moved, end - moved);
        moved = end;
        CheckSequence(group, group_remarks);
        if (!group.Empty()) {
            const std::string path = MonthFileName(place, first_month, code);
            // A month file holds lines no other file keeps: a late line of its month, or a
            // month that comes back within this pass, is merged in, never written over it.
            if (FileExists(path)) {
                LineList merged;
                merged.LoadFromFile(path);
                merged.AddStrings(group);
                CheckSequence(merged, group_remarks);
                merged.SaveToFile(path);
            } else {
                group.SaveToFile(path);
            }
        }
        if (moved < lines.size()) {
            first_month = std::string(MonthText(lines[moved]));
        }
    } while (moved < lines.size() && first_month != last_month);
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(moved));
}

void TMonthData::CheckSequence(LineList& lines, LineList& remarks) {
    SequenceCheck(lines, remarks, clock_).Run();
}

}  // namespace pelerin
