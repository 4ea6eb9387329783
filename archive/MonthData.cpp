#include "archive/MonthData.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "archive/LineFields.h"
#include "archive/LineYear.h"
#include "archive/SequenceCheck.h"
#include "platform/FileSystem.h"
#include "text/IntText.h"

namespace pelerin {

namespace {

// In the first run of a new year, the months that are moved out belong to the new year when
// they are the first two of it, and to the year just ended otherwise.
const char* const kNewYearMonths[] = {"01", "02"};

constexpr int kCentury = 2000;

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

std::string DirPart(const std::string& path) {
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string NamePart(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// The run's own time for the continuity check, whenever the filing happens.
class RunTimeClock : public IClock {
  public:
    RunTimeClock(IClock& clock, const DateTime& time) : clock_(clock), time_(time) {}
    uint32_t TickCount() override { return clock_.TickCount(); }
    DateTime Now() override { return time_; }
    bool Wait(uint32_t max_ms, const std::vector<int>& handles) override {
        return clock_.Wait(max_ms, handles);
    }

  private:
    IClock& clock_;
    DateTime time_;
};

}  // namespace

int NameYear(const std::string& path) {
    const std::string name = NamePart(path);
    if (name.size() < 5 || name[3] < '0' || name[3] > '9' || name[4] < '0' || name[4] > '9') {
        return 0;
    }
    return kCentury + (name[3] - '0') * 10 + (name[4] - '0');
}

void TMonthData::FileStation(const FilingPlace& place, const std::string& code, LineList& new_lines,
                             LineList& remarks) {
    const std::string old_archive = place.PrevDataDir + code + YearText(place.OldYear) + "000.dat";
    const std::string new_archive = place.DataDir + code + YearText(place.NewYear) + "000.dat";
    const std::string& archive = place.YearChanged ? old_archive : new_archive;
    const DateTime run = place.RunTime.year != 0 ? place.RunTime : clock_.Now();
    RunTimeClock run_clock(clock_, run);
    plan_ = Plan();
    notes_.clear();
    years_.clear();
    filing_ = StationFiling();
    // Until this call returns, however it returns.
    in_filing_ = true;
    filing_clock_ = &run_clock;
    const std::unique_ptr<TMonthData, void (*)(TMonthData*)> filing_ends(
        this, [](TMonthData* self) {
            self->in_filing_ = false;
            self->filing_clock_ = nullptr;
            self->unseen_.clear();
        });

    default_year_ = kCentury + place.NewYear;
    // Only the run that took the transfer knows when that was; without it, the new lines are
    // of the year of their directory.
    const bool run_known = place.RunTime.year != 0;
    const YearRule rule(run);
    const auto year_of_new = [&](std::string_view line) {
        return run_known ? rule.YearOf(line, default_year_) : default_year_;
    };
    DropShortLastLine(new_lines);
    repeated_ = 0;
    unseen_.assign(new_lines.Lines().begin(), new_lines.Lines().end());
    follow_years_ =
        place.YearChanged ||
        (disk_->Exists(place.DataDir + kYearNoteName) &&
         NoteOf(place.DataDir).HasSectionFor(code)) ||
        std::any_of(new_lines.Lines().begin(), new_lines.Lines().end(),
                    [&](std::string_view line) { return year_of_new(line) != default_year_; });

    LineList work_list;
    if (disk_->Exists(archive)) {
        disk_->Load(archive, work_list);
        DropShortLastLine(work_list);
        NoteYears(archive, work_list);
        CountRepeated(work_list);
    }
    CountRepeatedInMonthFiles(place, code);
    if (follow_years_) {
        for (const std::string_view line : new_lines.Lines()) {
            const int year = year_of_new(line);
            if (year != default_year_) {
                years_.emplace(line, year);
            }
        }
    }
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
    // At the turn of the year the lines that stay go to the new year's archive only when
    // they are of the new year; otherwise they stay in the old year's, as when no month
    // moved out, and the old archive is not set aside. A December of the old year would
    // otherwise become month 12 of the new year, where the next December would meet it.
    const bool into_new_year =
        !place.YearChanged || (months_differ && YearOf(work_list.Lines().front()) == default_year_);
    if (place.YearChanged && into_new_year && disk_->Exists(new_archive)) {
        // A run of the new year that was cut short after it had filed this station starts
        // the new year again: the archive it began holds lines that are nowhere else in the
        // archives, so they stay in front of this run's.
        LineList begun;
        disk_->Load(new_archive, begun);
        DropShortLastLine(begun);
        NoteYears(new_archive, begun);
        CountRepeated(begun);
        begun.AddStrings(work_list);
        work_list = std::move(begun);
    }
    CheckSequence(work_list, remarks);

    PlanSave(into_new_year ? new_archive : old_archive, work_list);
    if (place.YearChanged && into_new_year) {
        // The old year's archive has given up its lines; it is kept aside, never replaced.
        plan_.move_from = old_archive;
        plan_.move_to = place.PrevDataDir + "rawdata/" + code + YearText(place.OldYear) + "000.dat";
    }
    PlanNotes();

    std::vector<std::string> paths;
    for (const auto& [path, lines] : plan_.saves) {
        paths.push_back(path);
    }
    paths.insert(paths.end(), plan_.removals.begin(), plan_.removals.end());
    if (!plan_.move_from.empty()) {
        paths.push_back(plan_.move_from);
        paths.push_back(plan_.move_to);
    }
    disk_->Protect(paths);
    for (const auto& [path, lines] : plan_.saves) {
        disk_->Save(path, lines);
    }
    for (const std::string& path : plan_.removals) {
        disk_->Remove(path);
    }
    if (!plan_.move_from.empty()) {
        disk_->MoveNoReplace(plan_.move_from, plan_.move_to);
    }
    plan_ = Plan();
    years_.clear();
    notes_.clear();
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
            LineList merged;
            if (Look(path, merged)) {
                merged.AddStrings(group);
                CheckSequence(merged, group_remarks);
                PlanSave(path, merged);
            } else {
                PlanSave(path, group);
            }
        }
        if (moved < lines.size()) {
            first_month = std::string(MonthText(lines[moved]));
        }
    } while (moved < lines.size() && first_month != last_month);
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(moved));
    if (!in_filing_) {
        // Called on its own: the month files are written now.
        for (const auto& [path, month_lines] : plan_.saves) {
            disk_->Save(path, month_lines);
        }
        plan_ = Plan();
    }
}

namespace {

// A line's day and month as one small number, 0 when the line has none: lines are compared
// only where their days meet.
size_t DaySlot(std::string_view line) {
    const std::string_view date = LineField(line, 10, 14);
    const auto digit = [&](size_t i) { return static_cast<size_t>(date[i] - '0'); };
    if (date.size() != 5 || date[2] != '-') {
        return 0;
    }
    for (const size_t i : {size_t{0}, size_t{1}, size_t{3}, size_t{4}}) {
        if (date[i] < '0' || date[i] > '9') {
            return 0;
        }
    }
    const size_t day = digit(0) * 10 + digit(1);
    const size_t month = digit(3) * 10 + digit(4);
    return day <= 31 && month <= 12 ? month * 32 + day : 0;
}

constexpr size_t kDaySlots = 13 * 32;

}  // namespace

void TMonthData::CountRepeated(const LineList& existing) {
    if (unseen_.empty() || existing.Empty()) {
        return;
    }
    // A file of the station holds a month or two, a transfer may hold a year: only the new
    // lines of days the file holds are looked up, which keeps a large filing at its speed.
    std::vector<bool> days(kDaySlots);
    std::unordered_set<std::string_view> held;
    held.reserve(existing.Count());
    for (const std::string_view line : existing.Lines()) {
        days[DaySlot(line)] = true;
        held.insert(line);
    }
    size_t kept = 0;
    for (const std::string_view line : unseen_) {
        if (days[DaySlot(line)] && held.count(line) != 0) {
            ++repeated_;
        } else {
            unseen_[kept++] = line;
        }
    }
    unseen_.resize(kept);
}

void TMonthData::CountRepeatedInMonthFiles(const FilingPlace& place, const std::string& code) {
    // A transfer fetched again may bring back lines of a month that has moved out since. The
    // lines come in time order, so a month is mostly the one of the line before.
    std::vector<std::string> months;
    for (const std::string_view line : unseen_) {
        const std::string_view month = MonthText(line);
        const bool same = !months.empty() && month.size() == 2 && months.back().size() == 2 &&
                          month[0] == months.back()[0] && month[1] == months.back()[1];
        if (!same && std::find(months.begin(), months.end(), month) == months.end()) {
            months.emplace_back(month);
        }
    }
    for (const std::string& month : months) {
        const std::string path = MonthFileName(place, month, code);
        if (disk_->Exists(path)) {
            LineList held;
            disk_->Load(path, held);
            CountRepeated(held);
        }
    }
}

void TMonthData::CheckSequence(LineList& lines, LineList& remarks) {
    SequenceCheck(lines, remarks, filing_clock_ != nullptr ? *filing_clock_ : clock_).Run();
}

bool TMonthData::Look(const std::string& path, LineList& lines) {
    for (const auto& [planned, planned_lines] : plan_.saves) {
        if (planned == path) {
            lines = planned_lines;
            return true;
        }
    }
    if (!disk_->Exists(path)) {
        return false;
    }
    disk_->Load(path, lines);
    NoteYears(path, lines);
    return true;
}

void TMonthData::PlanSave(const std::string& path, const LineList& lines) {
    for (auto& [planned, planned_lines] : plan_.saves) {
        if (planned == path) {
            planned_lines = lines;
            return;
        }
    }
    plan_.saves.emplace_back(path, lines);
}

void TMonthData::NoteYears(const std::string& path, const LineList& lines) {
    const int name_year = NameYear(path);
    if (!in_filing_ || !follow_years_ ||
        (name_year == default_year_ && !disk_->Exists(DirPart(path) + kYearNoteName))) {
        return;
    }
    const YearNote& note = NoteOf(DirPart(path));
    const std::string name = NamePart(path);
    for (const std::string_view line : lines.Lines()) {
        const int noted = note.YearOf(name, line);
        const int year = noted != 0 ? noted : name_year;
        if (year != default_year_) {
            years_.emplace(line, year);
        }
    }
}

YearNote& TMonthData::NoteOf(const std::string& dir) {
    for (auto& [known, note] : notes_) {
        if (known == dir) {
            return note;
        }
    }
    YearNote note;
    const std::string path = dir + kYearNoteName;
    if (disk_->Exists(path)) {
        LineList lines;
        disk_->Load(path, lines);
        note.Read(lines);
    }
    notes_.emplace_back(dir, std::move(note));
    return notes_.back().second;
}

int TMonthData::YearOf(std::string_view line) const {
    if (!follow_years_) {
        return default_year_;
    }
    const auto found = years_.find(line);
    return found == years_.end() ? default_year_ : found->second;
}

void TMonthData::PlanNotes() {
    if (!follow_years_) {
        return;
    }
    std::vector<std::string> changed;
    const auto note_file = [&](const std::string& path, const LineList* lines) {
        const std::string dir = DirPart(path);
        const std::string name = NamePart(path);
        std::vector<YearNote::Entry> entries;
        if (lines != nullptr) {
            const int name_year = NameYear(path);
            for (const std::string_view line : lines->Lines()) {
                DateTime unused;
                const int year = YearOf(line);
                // A line without a date that can be read has no year to tell.
                if (year != name_year && ReadDateTime(DateTimeText(line), 2000, unused)) {
                    entries.push_back({year, std::string(line)});
                }
            }
        }
        const bool had = disk_->Exists(dir + kYearNoteName) && NoteOf(dir).HasSection(name);
        if (entries.empty() && !had) {
            return;
        }
        NoteOf(dir).SetSection(name, std::move(entries));
        if (std::find(changed.begin(), changed.end(), dir) == changed.end()) {
            changed.push_back(dir);
        }
    };
    for (const auto& [path, lines] : plan_.saves) {
        note_file(path, &lines);
    }
    if (!plan_.move_from.empty()) {
        note_file(plan_.move_from, nullptr);
    }
    // The note goes first: it is never behind the files it speaks of.
    std::vector<std::pair<std::string, LineList>> saves;
    for (const std::string& dir : changed) {
        const YearNote& note = NoteOf(dir);
        if (note.Empty()) {
            plan_.removals.push_back(dir + kYearNoteName);
        } else {
            saves.emplace_back(dir + kYearNoteName, note.Lines());
        }
    }
    saves.insert(saves.end(), plan_.saves.begin(), plan_.saves.end());
    plan_.saves = std::move(saves);
}

}  // namespace pelerin
