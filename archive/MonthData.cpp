#include "archive/MonthData.h"

#include <iterator>
#include <map>

#include "archive/LineFields.h"
#include "archive/SequenceCheck.h"
#include "platform/FileSystem.h"
#include "platform/IntText.h"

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
void DropShortLastLine(TextList& list) {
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

class DiscardOnExit {
  public:
    explicit DiscardOnExit(TextList& list) : list_(list) {}
    ~DiscardOnExit() { list_ = TextList(); }
    DiscardOnExit(const DiscardOnExit&) = delete;
    DiscardOnExit& operator=(const DiscardOnExit&) = delete;

  private:
    TextList& list_;
};

}  // namespace

void TMonthData::FileStation(std::string data_dir, std::string prev_data_dir, std::string code,
                             uint16_t new_year, uint16_t old_year, TextList& new_lines,
                             TextList& remarks, const bool& year_changed, bool& remarks_present) {
    DataDir = std::move(data_dir);
    PrevDataDir = std::move(prev_data_dir);
    YearChanged = year_changed;
    NewYearText = YearText(new_year);
    OldYearText = YearText(old_year);
    const std::string old_archive = PrevDataDir + code + OldYearText + "000.dat";
    const std::string new_archive = DataDir + code + NewYearText + "000.dat";
    const std::string& archive = YearChanged ? old_archive : new_archive;

    const DiscardOnExit discard(WorkList);
    WorkList.Clear();
    remarks_present = false;
    if (FileExists(archive)) {
        WorkList.LoadFromFile(archive);
        DropShortLastLine(WorkList);
    }
    DropShortLastLine(new_lines);
    WorkList.AddStrings(new_lines);
    if (WorkList.Empty()) {
        // Nothing to file: the remarks of an earlier station must not show up as this one's.
        remarks.Clear();
        return;
    }

    const std::string first_month(MonthText(WorkList.Lines().front()));
    const std::string last_month(MonthText(WorkList.Lines().back()));
    const bool months_differ = first_month != last_month;
    if (months_differ) {
        SplitMonths(first_month, last_month, code);
    }
    CheckSequence(WorkList, remarks);
    remarks_present = !remarks.Empty();

    WorkList.SaveToFile(YearChanged && !months_differ ? old_archive : new_archive);
    if (YearChanged && months_differ) {
        // The old year's archive has given up its lines; it is kept aside, never replaced.
        MoveFileNoReplace(old_archive, PrevDataDir + "rawdata/" + code + OldYearText + "000.dat");
    }
}

void TMonthData::SplitMonths(std::string first_month, const std::string& last_month,
                             const std::string& code) {
    TextList group;
    TextList group_remarks;
    // A month that comes back after another month is added to the file written for it
    // earlier in this pass instead of replacing it.
    std::map<std::string, TextList> written;
    std::vector<std::string>& lines = WorkList.Lines();
    size_t moved = 0;
    do {
        size_t end = moved;
        while (end < lines.size() && MonthText(lines[end]) == first_month) {
            ++end;
        }
        group.Lines().assign(std::make_move_iterator(lines.begin() + static_cast<ptrdiff_t>(moved)),
                             std::make_move_iterator(lines.begin() + static_cast<ptrdiff_t>(end)));
        moved = end;
        CheckSequence(group, group_remarks);
        if (!group.Empty()) {
            const std::string path = MonthFileName(first_month, code);
            TextList& file = written[path];
            file.AddStrings(group);
            file.SaveToFile(path);
        }
        if (moved < lines.size()) {
            first_month = std::string(MonthText(lines[moved]));
        }
    } while (moved < lines.size() && first_month != last_month);
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(moved));
}

void TMonthData::CheckSequence(TextList& lines, TextList& remarks) {
    SequenceCheck(lines, remarks, clock_).Run();
}

std::string TMonthData::MonthFileName(const std::string& month, const std::string& code) const {
    if (YearChanged && !IsNewYearMonth(month)) {
        return PrevDataDir + code + OldYearText + NameSafe(month) + "m.dat";
    }
    return DataDir + code + NewYearText + NameSafe(month) + "m.dat";
}

}  // namespace pelerin
