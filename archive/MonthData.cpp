#include "archive/MonthData.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

#include "archive/LineFields.h"
#include "archive/LineYear.h"
#include "archive/SequenceCheck.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

// A line shorter than two characters at the very end is what a file cut off in the middle
// of its last line leaves behind.
void DropShortLastLine(LineList& list) {
    if (!list.Empty() && list.Lines().back().size() < 2) {
        list.Lines().pop_back();
    }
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

void TMonthData::FileStation(const FilingPlace& place, const std::string& code, LineList& new_lines,
                             LineList& remarks) {
    const std::string old_archive = place.PrevDataDir + YearArchiveName(code, place.OldYear);
    const std::string new_archive = place.DataDir + YearArchiveName(code, place.NewYear);
    const std::string& archive = place.YearChanged ? old_archive : new_archive;
    const DateTime run = place.RunTime.year != 0 ? place.RunTime : clock_.Now();
    RunTimeClock run_clock(clock_, run);
    repeated_ = 0;
    filing_ = StationFiling();
    if (!hold_notes_) {
        notes_.clear();
    }
    DropShortLastLine(new_lines);
    StationPass pass(place, code, run_clock, new_lines, std::move(kept_in_));
    kept_in_.clear();
    pass.default_year = CenturyYear(place.NewYear);
    pass.unseen.assign(new_lines.Lines().begin(), new_lines.Lines().end());
    const auto noted = [&](const std::string& dir) { return NoteOf(dir).HasSectionFor(code); };
    pass.follow_years = place.YearChanged || noted(place.DataDir) ||
                        (place.PrevDataDir != place.DataDir && noted(place.PrevDataDir));

    LineList work_list;
    LineTags work_tags;
    if (disk_->Exists(archive)) {
        disk_->Load(archive, work_list);
        DropShortLastLine(work_list);
        work_tags = TagsOf(pass, archive, work_list);
        CountRepeated(pass, work_list);
    }
    CountRepeatedInMonthFiles(pass);

    // Only the run that took the transfer knows when that was; without it, the new lines are
    // of the year of their directory.
    LineTags new_tags;
    if (place.RunTime.year != 0 && !new_lines.Empty()) {
        new_tags = DateStationLines(new_lines.Lines(), DatingSettings{run, clock_margin_},
                                    AnchorOf(pass, work_list, work_tags), pass.filing.faults);
        for (LineTag& tag : new_tags) {
            if (tag.year == 0) {
                tag.year = static_cast<int16_t>(pass.default_year);
            }
        }
    }
    const bool new_lines_differ =
        std::any_of(new_tags.begin(), new_tags.end(),
                    [&](const LineTag& tag) { return tag.year != pass.default_year || tag.fault; });
    if (!pass.follow_years && new_lines_differ) {
        pass.follow_years = true;
        work_tags = TagsOf(pass, archive, work_list);
    }
    const size_t filed = work_list.Count();
    if (pass.follow_years) {
        if (work_tags.size() != filed) {
            work_tags.assign(filed, LineTag{static_cast<int16_t>(NameYear(archive)), false});
        }
        if (new_tags.size() != new_lines.Count()) {
            new_tags.assign(new_lines.Count(),
                            LineTag{static_cast<int16_t>(pass.default_year), false});
        }
        work_tags.insert(work_tags.end(), new_tags.begin(), new_tags.end());
    }
    new_tags = LineTags();
    work_list.AddStrings(new_lines);
    if (work_list.Empty()) {
        // Nothing to file: the remarks of an earlier station must not show up as this one's.
        remarks.Clear();
        repeated_ = pass.repeated;
        filing_ = std::move(pass.filing);
        return;
    }

    const bool any_fault = std::any_of(work_tags.begin(), work_tags.end(),
                                       [](const LineTag& tag) { return tag.fault; });
    if (any_fault) {
        GiveWay(pass, work_list, work_tags, filed, archive, std::nullopt);
    }
    if (pass.follow_years) {
        // Lines of the clock set right meet those of its fault where the fault's month moved
        // out already.
        GiveWayInMonthFiles(pass, work_list, work_tags, filed);
    }
    const LineViews& lines = work_list.Lines();
    const std::string first_month(MonthText(lines.front()));
    // Lines of a clock set back do not move the months out: the month still under way would
    // go to its month file and the lines set back would stand alone in the archive, where the
    // check no longer finds them out of order.
    size_t last = lines.size() - 1;
    if (any_fault) {
        // The last line of the right time, counted from 1.
        size_t good = lines.size();
        while (good > 0 && work_tags[good - 1].fault) {
            --good;
        }
        DateTime good_time;
        if (good > 0 && DatedTime(lines[good - 1], YearOf(pass, work_tags, good - 1), good_time)) {
            DateTime t;
            while (last >= good && work_tags[last].fault &&
                   (!DatedTime(lines[last], YearOf(pass, work_tags, last), t) || t < good_time)) {
                --last;
            }
        }
    }
    const std::string last_month(MonthText(lines[last]));
    const bool months_differ = first_month != last_month;
    if (months_differ) {
        SplitMonths(pass, work_list, work_tags, first_month, last_month);
    }
    // At the turn of the year the lines that stay go to the new year's archive only when
    // they are of the new year; otherwise they stay in the old year's, as when no month
    // moved out, and the old archive is not set aside. A December of the old year would
    // otherwise become month 12 of the new year, where the next December would meet it.
    const bool into_new_year =
        !place.YearChanged || (months_differ && YearOf(pass, work_tags, 0) == pass.default_year);
    if (place.YearChanged && into_new_year && disk_->Exists(new_archive)) {
        // A run of the new year that was cut short after it had filed this station starts
        // the new year again: the archive it began holds lines that are nowhere else in the
        // archives, so they stay in front of this run's.
        LineList begun;
        disk_->Load(new_archive, begun);
        DropShortLastLine(begun);
        LineTags begun_tags = TagsOf(pass, new_archive, begun);
        CountRepeated(pass, begun);
        begun.AddStrings(work_list);
        work_list = std::move(begun);
        begun_tags.insert(begun_tags.end(), work_tags.begin(), work_tags.end());
        work_tags = std::move(begun_tags);
    }
    const std::string& kept = into_new_year ? new_archive : old_archive;
    Check(pass, work_list, work_tags, remarks, NameYear(kept));

    PlanSave(pass, kept, work_list, work_tags);
    if (place.YearChanged && into_new_year) {
        // The old year's archive has given up its lines; it is kept aside, never replaced.
        pass.plan.move_from = old_archive;
        pass.plan.move_to = place.PrevDataDir + "rawdata/" + YearArchiveName(code, place.OldYear);
    }
    PlanNotes(pass);
    WritePlan(pass.plan);
    repeated_ = pass.repeated;
    filing_ = std::move(pass.filing);
    if (!hold_notes_) {
        notes_.clear();
    }
}

void TMonthData::WritePlan(const Plan& plan) {
    std::vector<std::string> paths;
    for (const Planned& planned : plan.saves) {
        paths.push_back(planned.path);
    }
    paths.insert(paths.end(), plan.removals.begin(), plan.removals.end());
    if (!plan.move_from.empty()) {
        paths.push_back(plan.move_from);
        paths.push_back(plan.move_to);
    }
    disk_->Protect(paths);
    for (const Planned& planned : plan.saves) {
        disk_->Save(planned.path, planned.lines);
    }
    for (const std::string& path : plan.removals) {
        disk_->Remove(path);
    }
    if (!plan.move_from.empty()) {
        disk_->MoveNoReplace(plan.move_from, plan.move_to);
    }
}

void TMonthData::SplitMonths(StationPass& pass, LineList& work_list, LineTags& tags,
                             std::string first_month, const std::string& last_month) {
    const FilingPlace& place = pass.place;
    const std::string& code = pass.code;
    const bool tagged = !tags.empty();
    LineList group;
    LineTags group_tags;
    LineList group_remarks;
    std::vector<RemovedLine> removed;
    LineViews& lines = work_list.Lines();
    size_t moved = 0;
    do {
        size_t end = moved;
        while (end < lines.size() && MonthText(lines[end]) == first_month) {
            ++end;
        }
        group.Clear();
        group.AddLines(work_list, moved, end - moved);
        if (tagged) {
            group_tags.assign(tags.begin() + static_cast<ptrdiff_t>(moved),
                              tags.begin() + static_cast<ptrdiff_t>(end));
        }
        moved = end;
        const std::string path = MonthFileName(place, first_month, code);
        const int file_year = NameYear(path);
        removed.clear();
        Check(pass, group, group_tags, group_remarks, file_year, &removed);
        if (!group.Empty()) {
            // A month file holds lines no other file keeps: a late line of its month, or a
            // month that comes back within this pass, is merged in, never written over it.
            LineList merged;
            LineTags merged_tags;
            if (Look(pass, path, merged, merged_tags)) {
                if (tagged) {
                    if (merged_tags.size() != merged.Count()) {
                        merged_tags.assign(merged.Count(),
                                           LineTag{static_cast<int16_t>(file_year), false});
                    }
                    merged_tags.insert(merged_tags.end(), group_tags.begin(), group_tags.end());
                }
                merged.AddStrings(group);
                Check(pass, merged, merged_tags, group_remarks, file_year, &removed);
                PlanSave(pass, path, merged, merged_tags);
            } else {
                PlanSave(pass, path, group, group_tags);
            }
        }
        NoteRemoved(pass, path, removed);
        if (moved < lines.size()) {
            first_month = std::string(MonthText(lines[moved]));
        }
    } while (moved < lines.size() && first_month != last_month);
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(moved));
    if (tagged) {
        tags.erase(tags.begin(), tags.begin() + static_cast<ptrdiff_t>(moved));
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

void TMonthData::CountRepeated(StationPass& pass, const LineList& existing) {
    std::vector<std::string_view>& unseen = pass.unseen;
    if (unseen.empty() || existing.Empty()) {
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
    for (const std::string_view line : unseen) {
        if (days[DaySlot(line)] && held.count(line) != 0) {
            ++pass.repeated;
        } else {
            unseen[kept++] = line;
        }
    }
    unseen.resize(kept);
}

void TMonthData::CountRepeatedInMonthFiles(StationPass& pass) {
    // A transfer fetched again may bring back lines of a month that has moved out since. The
    // lines come in time order, so a month is mostly the one of the line before.
    std::vector<std::string> months;
    for (const std::string_view line : pass.unseen) {
        const std::string_view month = MonthText(line);
        const bool same = !months.empty() && month.size() == 2 && months.back().size() == 2 &&
                          month[0] == months.back()[0] && month[1] == months.back()[1];
        if (!same && std::find(months.begin(), months.end(), month) == months.end()) {
            months.emplace_back(month);
        }
    }
    for (const std::string& month : months) {
        const std::string path = MonthFileName(pass.place, month, pass.code);
        if (disk_->Exists(path)) {
            LineList held;
            disk_->Load(path, held);
            CountRepeated(pass, held);
        }
    }
}

void TMonthData::CheckSequence(LineList& lines, LineList& remarks) {
    SequenceCheck(lines, remarks, clock_).Run();
}

void TMonthData::Check(StationPass& pass, LineList& lines, LineTags& tags, LineList& remarks,
                       int file_year, std::vector<RemovedLine>* removed) {
    SequenceCheck(lines, remarks, pass.clock, tags.empty() ? nullptr : &tags, file_year, removed)
        .Run();
}

bool TMonthData::Look(StationPass& pass, const std::string& path, LineList& lines, LineTags& tags) {
    const Plan& plan = pass.plan;
    if (std::find(plan.removals.begin(), plan.removals.end(), path) != plan.removals.end()) {
        return false;
    }
    for (const Planned& planned : plan.saves) {
        if (planned.path == path) {
            lines = planned.lines;
            tags = planned.tags;
            return true;
        }
    }
    if (!disk_->Exists(path)) {
        return false;
    }
    disk_->Load(path, lines);
    tags = TagsOf(pass, path, lines);
    return true;
}

void TMonthData::PlanSave(StationPass& pass, const std::string& path, const LineList& lines,
                          const LineTags& tags) {
    Plan& plan = pass.plan;
    plan.removals.erase(std::remove(plan.removals.begin(), plan.removals.end(), path),
                        plan.removals.end());
    for (Planned& planned : plan.saves) {
        if (planned.path == path) {
            planned.lines = lines;
            planned.tags = tags;
            return;
        }
    }
    plan.saves.push_back(Planned{path, lines, tags});
}

LineTags TMonthData::TagsOf(const StationPass& pass, const std::string& path,
                            const LineList& lines) {
    if (!pass.follow_years) {
        return LineTags();
    }
    const int name_year = NameYear(path);
    const std::string dir = DirPart(path);
    return NoteOf(dir).TagsOf(NamePart(path), lines.Lines(), name_year);
}

void TMonthData::HoldNotes(bool hold) {
    hold_notes_ = hold;
    held_changed_.clear();
    notes_.clear();
}

void TMonthData::SaveNotes() {
    std::vector<std::string> paths;
    for (const std::string& dir : held_changed_) {
        paths.push_back(dir + kYearNoteName);
    }
    disk_->Protect(paths);
    for (const std::string& dir : held_changed_) {
        const YearNote& note = NoteOf(dir);
        const std::string path = dir + kYearNoteName;
        if (!note.Empty()) {
            disk_->Save(path, note.Lines());
        } else if (disk_->Exists(path)) {
            disk_->Remove(path);
        }
    }
    held_changed_.clear();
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

int TMonthData::YearOf(const StationPass& pass, const LineTags& tags, size_t i) {
    return i < tags.size() && tags[i].year != 0 ? tags[i].year : pass.default_year;
}

void TMonthData::PlanNotes(StationPass& pass) {
    if (!pass.follow_years) {
        return;
    }
    Plan& plan = pass.plan;
    std::vector<std::string> changed;
    const auto note_file = [&](const std::string& path, const Planned* planned) {
        const std::string dir = DirPart(path);
        const std::string name = NamePart(path);
        YearNote::Section section;
        if (planned != nullptr) {
            section = NotedSpans(planned->tags, NameYear(path));
        }
        const bool had = NoteOf(dir).HasSection(name);
        if (section.Empty() && !had) {
            return;
        }
        NoteOf(dir).SetSection(name, std::move(section));
        if (std::find(changed.begin(), changed.end(), dir) == changed.end()) {
            changed.push_back(dir);
        }
    };
    for (const Planned& planned : plan.saves) {
        note_file(planned.path, &planned);
    }
    for (const std::string& path : plan.removals) {
        note_file(path, nullptr);
    }
    if (!plan.move_from.empty()) {
        note_file(plan.move_from, nullptr);
    }
    std::vector<Planned> saves;
    for (const std::string& dir : changed) {
        YearNote& note = NoteOf(dir);
        if (hold_notes_) {
            // Written once the pass is complete, with the files of every station.
            if (std::find(held_changed_.begin(), held_changed_.end(), dir) == held_changed_.end()) {
                held_changed_.push_back(dir);
            }
            continue;
        }
        // A note that names lines by their text, as earlier versions wrote it, is rewritten
        // by stretches whole: it grew with every noted line.
        for (const std::string& name : note.FilesNamedByText()) {
            const std::string path = dir + name;
            YearNote::Section section;
            if (disk_->Exists(path)) {
                LineList held;
                disk_->Load(path, held);
                section =
                    NotedSpans(note.TagsOf(name, held.Lines(), NameYear(path)), NameYear(path));
            }
            note.SetSection(name, std::move(section));
        }
        // The note goes first: it is never behind the files it speaks of.
        if (note.Empty()) {
            plan.removals.push_back(dir + kYearNoteName);
        } else {
            saves.push_back(Planned{dir + kYearNoteName, note.Lines(), LineTags()});
        }
    }
    saves.insert(saves.end(), plan.saves.begin(), plan.saves.end());
    plan.saves = std::move(saves);
}

}  // namespace pelerin
