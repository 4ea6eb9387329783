#include "archive/LineYear.h"

#include <algorithm>
#include <cstdlib>

#include "archive/LineFields.h"

namespace pelerin {

namespace {

constexpr int64_t kDay = 24 * 60 * 60;
// Day and time as a place in a leap year, so that every day a line can give has one.
constexpr int64_t kFrameYear = 366 * kDay;
constexpr int kFrameDaysBefore[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
constexpr int kAnyLeapYear = 2000;
// A counter that moved on further than this did not move on: it started again, or the lines
// repeat earlier ones.
constexpr int kSequenceRunsOnAtMost = 5000;
// Enough spacings to tell the usual one of a station.
constexpr size_t kSpacingSample = 2000;
// Too few to tell it.
constexpr size_t kFewSteps = 5;

// What the dating reads of a line, kept small: a large transfer holds millions of lines.
struct Reading {
    // The day and time as seconds into a leap year; -1 when the date cannot be read.
    int32_t frame = -1;
    // -1 when it cannot be read.
    int16_t sequence = -1;
    // The line's year after the first line's, and whether the lines stop following one
    // another before it.
    int8_t offset = 0;
    bool jump = false;
    bool ok() const { return frame >= 0; }
};

bool Digit(std::string_view line, size_t at) {
    return at < line.size() && line[at] >= '0' && line[at] <= '9';
}

int Two(std::string_view line, size_t at) {
    return (line[at] - '0') * 10 + (line[at + 1] - '0');
}

// "dd-mm hh:mm" or "dd-mm hh:mm:ss" at characters 10 on, as the decoder writes every line;
// anything else is read the general way.
bool ReadDay(std::string_view line, DateTime& t) {
    const bool usual = line.size() > 19 && Digit(line, 9) && Digit(line, 10) && line[11] == '-' &&
                       Digit(line, 12) && Digit(line, 13) && line[14] == ' ' && Digit(line, 15) &&
                       Digit(line, 16) && line[17] == ':' && Digit(line, 18) && Digit(line, 19);
    const bool seconds = usual && line.size() > 20 && line[20] == ':';
    if (usual && (!seconds || (Digit(line, 21) && Digit(line, 22)))) {
        t = DateTime{kAnyLeapYear,  Two(line, 12), Two(line, 9),
                     Two(line, 15), Two(line, 18), seconds ? Two(line, 21) : 0};
        return IsValidDate(t.year, t.month, t.day) && IsValidTime(t.hour, t.minute, t.second);
    }
    return line.size() >= 14 && ReadDateTime(DateTimeText(line), kAnyLeapYear, t);
}

int32_t FrameOf(const DateTime& t) {
    return static_cast<int32_t>((kFrameDaysBefore[t.month - 1] + t.day - 1) * kDay + t.hour * 3600 +
                                t.minute * 60 + t.second);
}

constexpr int kLeapDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

Reading Read(std::string_view line) {
    Reading r;
    const auto digit = [&line](size_t at) { return static_cast<unsigned>(line[at] - '0') < 10; };
    // "nnnn dd-mm hh:mm", as the decoder writes every line, read in place; anything else the
    // general way.
    if (line.size() > 19 && digit(4) && digit(5) && digit(6) && digit(7) && line[8] == ' ' &&
        digit(9) && digit(10) && line[11] == '-' && digit(12) && digit(13) && line[14] == ' ' &&
        digit(15) && digit(16) && line[17] == ':' && digit(18) && digit(19) &&
        (line.size() == 20 || line[20] != ':' || (line.size() > 22 && digit(21) && digit(22)))) {
        const int day = Two(line, 9);
        const int month = Two(line, 12);
        const int hour = Two(line, 15);
        const int minute = Two(line, 18);
        const int second = line.size() > 20 && line[20] == ':' ? Two(line, 21) : 0;
        if (month >= 1 && month <= 12 && day >= 1 && day <= kLeapDays[month - 1] && hour < 24 &&
            minute < 60 && second < 60) {
            r.frame = static_cast<int32_t>((kFrameDaysBefore[month - 1] + day - 1) * kDay +
                                           hour * 3600 + minute * 60 + second);
            r.sequence = static_cast<int16_t>(Two(line, 4) * 100 + Two(line, 6));
        }
        return r;
    }
    DateTime t;
    if (!ReadDay(line, t)) {
        return r;
    }
    r.frame = FrameOf(t);
    int number = 0;
    if (ReadSequenceNumber(SequenceText(line), number) && number >= 0 && number <= 9999) {
        r.sequence = static_cast<int16_t>(number);
    }
    return r;
}

DateTime InYear(int32_t frame, int year) {
    const int day = frame / static_cast<int32_t>(kDay);
    int month = 12;
    while (kFrameDaysBefore[month - 1] > day) {
        --month;
    }
    const int seconds = frame % static_cast<int32_t>(kDay);
    DateTime t{year,
               month,
               day - kFrameDaysBefore[month - 1] + 1,
               seconds / 3600,
               seconds / 60 % 60,
               seconds % 60};
    if (t.month == 2 && t.day == 29 && !IsLeapYear(year)) {
        t.month = 3;
        t.day = 1;
    }
    return t;
}

// How many records lie from one line to the next: 1 when the counter says nothing (it started
// again, or a number cannot be read), 0 for a line repeated.
int64_t RecordsBetween(int from, int to) {
    if (from < 0 || to < 0) {
        return 1;
    }
    int steps = to - from;
    if (steps < 0) {
        steps += 9999;
    }
    return steps > kSequenceRunsOnAtMost ? 1 : steps;
}

// The usual time from one record to the next: the median of the steps between lines whose
// numbers follow one another, taken around the year.
int64_t UsualSpacing(const std::vector<Reading>& readings, size_t& found) {
    // Enough of them, evenly spread, to tell the usual one.
    const size_t stride = readings.size() > kSpacingSample ? readings.size() / kSpacingSample : 1;
    std::vector<int64_t> steps;
    const Reading* before = nullptr;
    size_t pair = 0;
    for (const Reading& r : readings) {
        if (!r.ok()) {
            continue;
        }
        if (before != nullptr && pair++ % stride == 0 && before->sequence >= 0 && r.sequence >= 0 &&
            RecordsBetween(before->sequence, r.sequence) == 1) {
            steps.push_back(((r.frame - before->frame) % kFrameYear + kFrameYear) % kFrameYear);
        }
        before = &r;
    }
    found = steps.size();
    if (steps.empty()) {
        return 0;
    }
    auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

class Dating {
  public:
    Dating(const LineViews& lines, const DatingSettings& settings, const StationAnchor& anchor,
           std::vector<ClockFault>& faults)
        : lines_(lines), settings_(settings), anchor_(anchor), faults_(faults) {}

    LineTags Run() {
        readings_.resize(lines_.size());
        for (size_t i = 0; i < lines_.size(); ++i) {
            readings_[i] = Read(lines_[i]);
            if (readings_[i].ok()) {
                first_ = first_ < 0 ? static_cast<ptrdiff_t>(i) : first_;
                last_ = static_cast<ptrdiff_t>(i);
            }
        }
        LineTags tags(lines_.size());
        if (first_ < 0) {
            return tags;
        }
        size_t steps = 0;
        spacing_ = UsualSpacing(readings_, steps);
        // A transfer of a line or two says little of the station's spacing; its filed lines do.
        if (steps < kFewSteps && anchor_.spacing > 0) {
            spacing_ = anchor_.spacing;
        }
        tolerance_ = kDay + spacing_;
        Chain();
        const int base = BaseYear();
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (readings_[i].ok()) {
                tags[i].year = static_cast<int16_t>(base + readings_[i].offset);
            }
        }
        Judge(tags);
        // A line that cannot be read goes with the line before it (the first ones with the
        // first line that can be read).
        LineTag before = tags[static_cast<size_t>(first_)];
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (readings_[i].ok()) {
                before = tags[i];
            } else {
                tags[i] = before;
            }
        }
        return tags;
    }

  private:
    int64_t Wall(size_t i, int year) const { return WallSeconds(InYear(readings_[i].frame, year)); }
    int64_t Expected(int from, size_t i) const {
        return spacing_ * RecordsBetween(from, readings_[i].sequence);
    }
    // Whether line i in `year` follows `line` as the records between them say.
    bool Continues(const FiledLine& line, size_t i, int year) const {
        return line.known && std::llabs(Wall(i, year) - WallSeconds(line.time) -
                                        Expected(line.sequence, i)) <= tolerance_;
    }

    // Each line's year relative to the first, a year on where the dates run over the end of
    // December, and where the lines stop following one another: the year there is the one
    // nearest to where the line should have been.
    void Chain() {
        const Reading* before = nullptr;
        for (Reading& here : readings_) {
            if (!here.ok()) {
                continue;
            }
            if (before != nullptr) {
                const int64_t step = here.frame - before->frame;
                const int64_t expected = spacing_ * RecordsBetween(before->sequence, here.sequence);
                int best = 0;
                int64_t miss = std::llabs(step - expected);
                // Nearly always the line follows the one before within the year.
                if (miss > tolerance_) {
                    for (const int years : {1, -1}) {
                        const int64_t off = std::llabs(step + years * kFrameYear - expected);
                        if (off < miss) {
                            best = years;
                            miss = off;
                        }
                    }
                }
                here.offset = static_cast<int8_t>(std::clamp(before->offset + best, -100, 100));
                here.jump = miss > tolerance_;
            }
            before = &here;
        }
    }

    // The first line's year: where it continues the station's filed lines, theirs; otherwise
    // the one that puts the last line nearest the run (the earlier where two lie as near).
    int BaseYear() const {
        const size_t first = static_cast<size_t>(first_);
        for (const FiledLine* filed : {&anchor_.last, &anchor_.last_good}) {
            if (!filed->known || (filed == &anchor_.last_good && !anchor_.last_under_fault)) {
                continue;
            }
            for (const int year : {filed->time.year, filed->time.year + 1, filed->time.year - 1}) {
                if (Continues(*filed, first, year)) {
                    return year;
                }
            }
        }
        const size_t last = static_cast<size_t>(last_);
        const int64_t run = WallSeconds(settings_.run);
        const int around = settings_.run.year - readings_[last].offset;
        int best = around;
        int64_t miss = -1;
        for (const int year : {around - 1, around, around + 1}) {
            const int64_t off = std::llabs(Wall(last, year + readings_[last].offset) - run);
            if (miss < 0 || off < miss) {
                best = year;
                miss = off;
            }
        }
        return best;
    }

    void Name(ClockFaultKind kind, const DateTime& at, const DateTime& after, size_t lines) {
        for (ClockFault& fault : faults_) {
            if (fault.kind == kind) {
                fault.lines += lines;
                return;
            }
        }
        faults_.push_back(ClockFault{kind, at, after, lines});
    }

    struct Stretch {
        size_t start = 0;
        size_t last = 0;
        size_t end = 0;
        size_t lines = 0;
        DateTime first_time;
        DateTime last_time;
    };

    Stretch StretchFrom(size_t start, const LineTags& tags) const {
        Stretch s;
        s.start = start;
        s.last = start;
        s.end = start + 1;
        s.lines = 1;
        while (s.end < readings_.size() && (!readings_[s.end].ok() || !readings_[s.end].jump)) {
            if (readings_[s.end].ok()) {
                s.last = s.end;
                ++s.lines;
            }
            ++s.end;
        }
        s.first_time = InYear(readings_[s.start].frame, tags[s.start].year);
        s.last_time = InYear(readings_[s.last].frame, tags[s.last].year);
        return s;
    }

    void MarkFault(const Stretch& s, LineTags& tags) const {
        for (size_t i = s.start; i < s.end; ++i) {
            tags[i].fault = tags[i].fault || readings_[i].ok();
        }
    }

    // Which stretches of lines agree with the station's filed lines or the run, and which were
    // recorded under a clock that jumped. A leap forward after which the lines agree with the
    // run is time that passed without records; it is a fault of the clock only when the lines
    // lie ahead of the run, or when later lines go back to where the earlier ones left off.
    void Judge(LineTags& tags) {
        const int64_t run = WallSeconds(settings_.run);
        const int64_t latest = run + settings_.margin;
        FiledLine trusted;
        if (anchor_.last.known && !anchor_.last_under_fault) {
            trusted = anchor_.last;
        } else if (anchor_.last_good.known) {
            trusted = anchor_.last_good;
        }
        FiledLine before = anchor_.last;
        bool before_fault = anchor_.last_under_fault;
        // Stretches after a leap forward, and the line of the right time before the first.
        std::vector<Stretch> leaps;
        FiledLine before_leaps;
        const auto settle_leaps = [&](bool returned) {
            for (const Stretch& leap : leaps) {
                if (returned || WallSeconds(leap.last_time) > latest) {
                    MarkFault(leap, tags);
                    Name(ClockFaultKind::kJumpedForward, leap.first_time,
                         before_leaps.known ? before_leaps.time : leap.first_time, leap.lines);
                }
            }
            leaps.clear();
        };
        const size_t count = readings_.size();
        for (size_t start = static_cast<size_t>(first_); start < count;) {
            const Stretch s = StretchFrom(start, tags);
            const int64_t first_seconds = WallSeconds(s.first_time);
            const int64_t last_seconds = WallSeconds(s.last_time);
            const bool continues_trusted = Continues(trusted, start, tags[start].year);
            const bool agrees =
                s.end == count && last_seconds >= run - tolerance_ && last_seconds <= latest;
            const bool first_stretch = start == static_cast<size_t>(first_);
            const bool joins = first_stretch && Continues(before, start, tags[start].year);
            // A transfer fetched again begins before the filed line it repeats and runs past it.
            const bool overlaps = first_stretch && before.known &&
                                  first_seconds <= WallSeconds(before.time) &&
                                  last_seconds + tolerance_ >= WallSeconds(before.time);
            const FiledLine end_line{true, s.last_time, readings_[s.last].sequence};
            if (!before.known || (joins && !before_fault) || continues_trusted || agrees ||
                overlaps) {
                // Lines that go back to where the lines before a leap left off show the leap
                // was the clock's.
                settle_leaps(!leaps.empty() && continues_trusted &&
                             first_seconds < WallSeconds(before.time));
                trusted = end_line;
                before_fault = false;
            } else if (joins) {
                // Still as off as the lines filed under a fault it runs on from: behind the
                // run, as anything ahead of it is named as that.
                settle_leaps(false);
                if (last_seconds < run - tolerance_) {
                    MarkFault(s, tags);
                    Name(ClockFaultKind::kSetBack, s.first_time,
                         trusted.known ? trusted.time : before.time, s.lines);
                    before_fault = true;
                }
            } else if (first_seconds < WallSeconds(before.time)) {
                settle_leaps(false);
                MarkFault(s, tags);
                Name(ClockFaultKind::kSetBack, s.first_time, before.time, s.lines);
                before_fault = true;
            } else {
                if (leaps.empty()) {
                    before_leaps = trusted.known ? trusted : before;
                }
                leaps.push_back(s);
                before_fault = false;
            }
            before = end_line;
            start = s.end;
        }
        settle_leaps(false);
        // A clock ahead of the run, of any size. Most lines lie in another year than the
        // limit, or in its year and far before it, which their place in the year tells.
        const DateTime limit = AddSeconds(settings_.run, settings_.margin);
        const int32_t limit_frame = FrameOf(limit);
        size_t ahead = 0;
        DateTime last_ahead;
        for (size_t i = 0; i < count; ++i) {
            if (!readings_[i].ok() || tags[i].year < limit.year ||
                (tags[i].year == limit.year && readings_[i].frame + kDay <= limit_frame)) {
                continue;
            }
            const DateTime t = InYear(readings_[i].frame, tags[i].year);
            if (WallSeconds(t) > latest) {
                tags[i].fault = true;
                if (ahead++ == 0 || t > last_ahead) {
                    last_ahead = t;
                }
            }
        }
        if (ahead > 0) {
            Name(ClockFaultKind::kAhead, last_ahead, DateTime(), ahead);
        }
    }

    const LineViews& lines_;
    const DatingSettings& settings_;
    const StationAnchor& anchor_;
    std::vector<ClockFault>& faults_;
    std::vector<Reading> readings_;
    // The first and last lines whose date can be read; -1 for none.
    ptrdiff_t first_ = -1;
    ptrdiff_t last_ = -1;
    int64_t spacing_ = 0;
    int64_t tolerance_ = kDay;
};

}  // namespace

int64_t UsualSpacing(const LineViews& lines, size_t first) {
    std::vector<Reading> readings;
    for (size_t i = first; i < lines.size(); ++i) {
        readings.push_back(Read(lines[i]));
    }
    size_t steps = 0;
    return UsualSpacing(readings, steps);
}

LineTags DateStationLines(const LineViews& lines, const DatingSettings& settings,
                          const StationAnchor& anchor, std::vector<ClockFault>& faults) {
    return Dating(lines, settings, anchor, faults).Run();
}

bool DatedTime(std::string_view line, int year, DateTime& time) {
    DateTime t;
    if (!ReadDay(line, t)) {
        return false;
    }
    time = InYear(FrameOf(t), year);
    return true;
}

}  // namespace pelerin
