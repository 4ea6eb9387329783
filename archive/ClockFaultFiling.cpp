// The parts of a station's filing that a fault of its logger's clock calls for: the filed
// line the new lines run on from, the lines filed under a fault that give way, and what the
// check removed as a month moved out.
#include <algorithm>
#include <map>

#include "archive/ArchiveNames.h"
#include "archive/LineFields.h"
#include "archive/MonthData.h"
#include "archive/YearNote.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

StationAnchor TMonthData::AnchorOf(const StationPass& pass, const LineList& archive,
                                   const LineTags& tags) {
    const LineList& new_lines = pass.new_lines;
    StationAnchor anchor;
    const LineViews& lines = archive.Lines();
    size_t end = lines.size();
    // A transfer fetched again begins with lines filed already: the line it repeats is the one
    // it runs on from.
    if (!new_lines.Empty()) {
        const std::string_view first = new_lines.Lines().front();
        for (size_t i = lines.size(); i-- > 0;) {
            if (lines[i] == first) {
                end = i + 1;
                break;
            }
        }
    }
    const auto fault = [&](size_t i) { return !tags.empty() && tags[i].fault; };
    const auto read = [&](size_t i, FiledLine& filed) {
        int number = 0;
        if (!DatedTime(lines[i], YearOf(pass, tags, i), filed.time)) {
            return false;
        }
        filed.known = true;
        filed.sequence = ReadSequenceNumber(SequenceText(lines[i]), number) ? number : -1;
        return true;
    };
    size_t i = end;
    while (i-- > 0) {
        if (read(i, anchor.last)) {
            anchor.last_under_fault = fault(i);
            break;
        }
    }
    if (anchor.last_under_fault) {
        while (i-- > 0) {
            if (!fault(i) && read(i, anchor.last_good)) {
                break;
            }
        }
    }
    // A month or so of lines tells the spacing; a whole year's archive needs no reading.
    constexpr size_t kSpacingLines = 2000;
    anchor.spacing =
        UsualSpacing(lines, lines.size() > kSpacingLines ? lines.size() - kSpacingLines : 0);
    return anchor;
}

void TMonthData::GiveWay(StationPass& pass, LineList& list, LineTags& tags, size_t filed,
                         const std::string& path, std::optional<int64_t> earliest_good) {
    LineViews& lines = list.Lines();
    // Without a line of the right time among the new ones, nothing has to give way.
    if (!earliest_good && std::all_of(tags.begin() + static_cast<std::ptrdiff_t>(filed), tags.end(),
                                      [](const LineTag& tag) { return tag.fault; })) {
        return;
    }
    std::vector<bool> gone(lines.size(), false);
    LinesGivenWay given{path, DateTime(), DateTime(), 0};
    for (size_t i = lines.size(); i-- > 0;) {
        DateTime t;
        if (!DatedTime(lines[i], YearOf(pass, tags, i), t)) {
            continue;
        }
        const int64_t seconds = WallSeconds(t);
        if (tags[i].fault) {
            // A line of the right time that comes after it and is not later would be removed
            // as out of order.
            if (earliest_good && seconds >= *earliest_good) {
                gone[i] = true;
                given.first = given.lines == 0 || t < given.first ? t : given.first;
                given.last = given.lines == 0 || t > given.last ? t : given.last;
                ++given.lines;
            }
        } else if (i >= filed) {
            earliest_good = earliest_good ? std::min(*earliest_good, seconds) : seconds;
        }
    }
    if (given.lines == 0) {
        return;
    }
    size_t kept = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!gone[i]) {
            lines[kept] = lines[i];
            tags[kept] = tags[i];
            ++kept;
        }
    }
    lines.resize(kept);
    tags.resize(kept);
    pass.filing.gave_way.push_back(given);
}

void TMonthData::GiveWayInMonthFiles(StationPass& pass, const LineList& work_list,
                                     const LineTags& tags, size_t filed) {
    const FilingPlace& place = pass.place;
    const std::string& code = pass.code;
    // Mostly no month file of the station was filed under a fault.
    const auto under_fault = [&](const std::string& dir) {
        const YearNote& note = NoteOf(dir);
        for (const std::string& name : note.Files()) {
            const std::vector<YearNote::Span>& spans = note.SectionOf(name).spans;
            if (name.compare(0, code.size(), code) == 0 && name.size() > 5 &&
                name.compare(5, 3, "000") != 0 &&
                std::any_of(spans.begin(), spans.end(),
                            [](const YearNote::Span& span) { return span.fault; })) {
                return true;
            }
        }
        return false;
    };
    if (!under_fault(place.DataDir) &&
        (place.PrevDataDir == place.DataDir || !under_fault(place.PrevDataDir))) {
        return;
    }
    // The earliest line of the right time of each month the new lines reach.
    std::map<std::string, int64_t> earliest;
    for (size_t i = filed; i < work_list.Count(); ++i) {
        DateTime t;
        if (!tags[i].fault && DatedTime(work_list.Get(i), YearOf(pass, tags, i), t)) {
            const std::string month(MonthText(work_list.Get(i)));
            const auto found = earliest.find(month);
            if (found == earliest.end() || WallSeconds(t) < found->second) {
                earliest[month] = WallSeconds(t);
            }
        }
    }
    for (const auto& [month, seconds] : earliest) {
        const std::string path = MonthFileName(place, month, code);
        const std::string dir = DirPart(path);
        const YearNote::Section& section = NoteOf(dir).SectionOf(NamePart(path));
        if (std::none_of(section.spans.begin(), section.spans.end(),
                         [](const YearNote::Span& span) { return span.fault; })) {
            continue;
        }
        LineList held;
        LineTags held_tags;
        if (!Look(pass, path, held, held_tags)) {
            continue;
        }
        const size_t before = held.Count();
        GiveWay(pass, held, held_tags, held.Count(), path, seconds);
        if (held.Count() == before) {
            continue;
        }
        if (held.Empty()) {
            pass.plan.removals.push_back(path);
        } else {
            PlanSave(pass, path, held, held_tags);
        }
    }
}

void TMonthData::NoteRemoved(StationPass& pass, const std::string& path,
                             const std::vector<RemovedLine>& removed) {
    if (removed.empty()) {
        return;
    }
    const int file_year = NameYear(path);
    LinesRemoved noted{path, DateTime(), DateTime(), 0, RawdataKeeping(pass, removed.front().line)};
    bool dated = false;
    for (const RemovedLine& line : removed) {
        DateTime t;
        if (DatedTime(line.line, line.tag.year != 0 ? line.tag.year : file_year, t)) {
            noted.first = !dated || t < noted.first ? t : noted.first;
            noted.last = !dated || t > noted.last ? t : noted.last;
            dated = true;
        }
        ++noted.lines;
    }
    pass.filing.removed.push_back(noted);
}

std::string TMonthData::RawdataKeeping(const StationPass& pass, std::string_view line) {
    const LineViews& new_lines = pass.new_lines.Lines();
    if (!pass.kept_in.empty() &&
        std::find(new_lines.begin(), new_lines.end(), line) != new_lines.end()) {
        return pass.kept_in;
    }
    const FilingPlace& place = pass.place;
    const std::string& code = pass.code;
    std::vector<std::string> dirs{place.DataDir + "rawdata/"};
    if (place.PrevDataDir != place.DataDir) {
        dirs.push_back(place.PrevDataDir + "rawdata/");
    }
    // The latest transfer first: a line removed now came late, not long ago.
    for (const std::string& dir : dirs) {
        std::vector<std::string> files = FindFiles(dir + code + "?????.dat");
        for (auto it = files.rbegin(); it != files.rend(); ++it) {
            LineList held;
            try {
                held.LoadFromFile(*it);
            } catch (const FileError&) {
                continue;
            }
            if (std::find(held.Lines().begin(), held.Lines().end(), line) != held.Lines().end()) {
                return *it;
            }
        }
    }
    return "";
}

}  // namespace pelerin
