/*
 * Walks a station's lines once from front to back, compares them with the line accepted before,
 * writes remarks and removes duplicates and lines that go back in time. Run reads line k into the
 * current values, drops it or tests its number, then makes the current values the previous ones
 * and accepts the line; k stays equal to settled_ + 1 throughout. The list is compacted in place:
 * from settled_ up to next_ it holds stale entries that Line and Count skip, until Finish closes
 * the gap.
 */
#include "archive/SequenceCheck.h"

#include <algorithm>
#include <cassert>

#include "archive/LineFields.h"
#include "text/IntText.h"

namespace pelerin {

namespace {

const char kUnreadableRemark[] = "Dato tid eller udsnr fejl ";
const char kDuplicateRemark[] = "Data dublet  ";
const char kOutOfOrderRemark[] = "Koks i data : ";
const char kRestartRemark[] = "Genstart       : ";
const char kGapRemark[] = "Hul i data     : ";

// An unknown time is neither earlier nor later than any other.
bool Earlier(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
    return a && b && *a < *b;
}
bool Later(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
    return a && b && *a > *b;
}

std::string Render(const std::optional<DateTime>& t) {
    return t ? FormatDateTime(*t) : "?";
}

}  // namespace

SequenceCheck::SequenceCheck(LineList& lines, LineList& remarks, IClock& clock)
    : all_(lines.Lines()), remarks_(remarks), clock_(clock) {}

// Tags that don't come one per line are ignored as a whole, since a tag is found by its line's
// index. OtherYear is then false throughout, and lines are read as with the other constructor.
SequenceCheck::SequenceCheck(LineList& lines, LineList& remarks, IClock& clock, LineTags* tags,
                             int file_year, std::vector<RemovedLine>* removed)
    : all_(lines.Lines()),
      remarks_(remarks),
      clock_(clock),
      tags_(tags != nullptr && tags->size() == lines.Count() ? tags : nullptr),
      file_year_(file_year),
      removed_(removed) {}

bool SequenceCheck::OtherYear(size_t k) const {
    if (tags_ == nullptr) {
        return false;
    }
    // Tags are packed in step with the lines, so the index shifts as in Line. Year 0 doesn't count
    // as another year.
    const size_t at = k <= settled_ ? k - 1 : next_ + (k - 1 - settled_);
    return (*tags_)[at].year != 0 && (*tags_)[at].year != file_year_;
}

// Dates both lines by their own tags, so "31-12" tagged 2006 comes before "01-01" in a file of
// 2007. True means the pair is dealt with, also when line k couldn't be read; a caller that read
// it again would add a second remark.
bool SequenceCheck::ReadFullPair(size_t k) {
    if (!OtherYear(k) && !OtherYear(k - 1)) {
        return false;
    }
    const auto year_of = [&](size_t line) {
        const size_t at = line <= settled_ ? line - 1 : next_ + (line - 1 - settled_);
        return (*tags_)[at].year != 0 ? (*tags_)[at].year : file_year_;
    };
    int number = 0;
    if (!ReadSequenceNumber(SequenceText(Line(k)), number)) {
        AddUnreadable(k);
        return true;
    }
    current_number_ = number;
    DateTime time;
    if (!DatedTime(Line(k), year_of(k), time)) {
        AddUnreadable(k);
        return true;
    }
    current_time_ = time;
    // If line k-1 can't be dated, the previous time stays as it was and no remark is made.
    if (DatedTime(Line(k - 1), year_of(k - 1), time)) {
        previous_time_ = time;
        previous_full_ = true;
    }
    return true;
}

void SequenceCheck::Run() {
    remarks_.Clear();
    if (all_.empty()) {
        return;
    }
    current_year_ = clock_.Now().year;
    settled_ = 1;
    next_ = 1;

    // What the first line can't give stays unknown: no line is out of order against an
    // unknown time, and no number is tested for a gap against an unknown one.
    const std::string_view first = all_.front();
    int number = 0;
    DateTime time;
    if (!ReadSequenceNumber(SequenceText(first), number)) {
        AddUnreadable(1);
    } else {
        previous_number_ = number;
        if (ReadDateTime(DateTimeText(first), current_year_, time)) {
            previous_time_ = time;
        } else {
            AddUnreadable(1);
        }
    }
    // An unreadable second line then holds the first line's values, as later lines hold those of
    // the line before them.
    current_number_ = previous_number_;
    current_time_ = previous_time_;

    // The last line is never the one under examination.
    size_t k = 2;
    while (k < Count()) {
        ReadCurrent(k);
        // Equal times are not enough, the whole text must match. An unreadable line keeps the time
        // before it, and two unknown times compare equal, so a copy of an unreadable line is
        // caught as well.
        if (current_time_ == previous_time_ && Line(k) == Line(k - 1)) {
            // The remark must come first: after RemoveLine, k stands for the next line. That is
            // also why k isn't advanced.
            AddRemark(kDuplicateRemark, Line(k));
            RemoveLine(k);
            continue;
        }
        // Lines read with the current year alone make January look earlier than December.
        // DropOutOfOrder reads the pair again across the turn of the year and removes nothing if
        // that puts it in order.
        if (Earlier(current_time_, previous_time_)) {
            DropOutOfOrder(k);
        }
        // The dropped run can reach the end of the list, last line included, and then there is no
        // line k to accept.
        if (Count() < k) {
            break;
        }
        TestSequence(k);
        previous_number_ = current_number_;
        previous_time_ = current_time_;
        AcceptLine(k);
        ++k;
    }
    Finish();
}

void SequenceCheck::ReadLinePair(size_t k) {
    if (ReadFullPair(k)) {
        return;
    }
    std::string before(DateTimeText(Line(k - 1)));
    std::string here(DateTimeText(Line(k)));
    // Lines carry no year: December followed by January is read as the old year's end.
    if (LineField(before, 4, 5) == "12" && LineField(here, 4, 5) == "01") {
        // With 2007 as current year, "31-12 23:50" and "01-01 00:00" become "31-12-2006 23:50" and
        // "01-01-2007 00:00", which are in order.
        here.insert(5, "-" + ZeroPad(current_year_, 4));
        before.insert(5, "-" + ZeroPad(current_year_ - 1, 4));
    }
    // At the first value that can't be read the rest keep what they held.
    int number = 0;
    DateTime time;
    if (!ReadSequenceNumber(SequenceText(Line(k)), number)) {
        AddUnreadable(k);
        return;
    }
    current_number_ = number;
    if (!ReadDateTime(here, current_year_, time)) {
        AddUnreadable(k);
        return;
    }
    current_time_ = time;
    if (!ReadDateTime(before, current_year_, time)) {
        AddUnreadable(k);
        return;
    }
    previous_time_ = time;
}

void SequenceCheck::DropOutOfOrder(size_t k) {
    current_year_ = clock_.Now().year;
    ReadLinePair(k);
    if (!Earlier(current_time_, previous_time_)) {
        return;
    }
    AddRemark(kOutOfOrderRemark, Line(k));
    // A line that can't be read keeps the time of the line removed before it, so it goes
    // with the run; the station's rawdata file still holds it.
    while (!Later(current_time_, previous_time_) && Count() >= k) {
        RemoveLine(k);
        if (Count() < k) {
            return;
        }
        ReadLinePair(k);
    }
}

void SequenceCheck::ReadCurrent(size_t k) {
    if (ReadFullPair(k)) {
        return;
    }
    // With file year 2006 and a clock in 2007, a previous time left in 2006 would lie before the
    // next line's 2007 whatever their dates, and a step back would go unnoticed.
    if (previous_full_) {
        // The line before was read by its full date for the one before it; against this one
        // it reads as its file has it.
        DateTime before;
        if (ReadDateTime(DateTimeText(Line(k - 1)), current_year_, before)) {
            previous_time_ = before;
        }
        previous_full_ = false;
    }
    const std::string_view line = Line(k);
    int number = 0;
    if (!ReadSequenceNumber(SequenceText(line), number)) {
        AddUnreadable(k);
        return;
    }
    current_number_ = number;
    DateTime time;
    if (!ReadDateTime(DateTimeText(line), current_year_, time)) {
        AddUnreadable(k);
        return;
    }
    current_time_ = time;
}

// The wrap is tested before the restart, so 9999 then 1 passes silently while 57 then 1 is a
// restart. Any other step is a gap: 120 then 125, a step back, or 120 twice, which is also what a
// line with an unreadable number gives, as it keeps the number before.
void SequenceCheck::TestSequence(size_t k) {
    if (!previous_number_ || !current_number_) {
        return;
    }
    int previous = *previous_number_;
    const int current = *current_number_;
    // The counter runs from 9999 on to 1.
    if (previous == 9999 && current == 1) {
        previous = 0;
    }
    if (previous + 1 == current) {
        return;
    }
    if (current == 1) {
        AddRemark(kRestartRemark, Render(current_time_));
        return;
    }
    std::string gap(SequenceText(Line(k - 1)));
    gap += "  " + Render(previous_time_) + " - ";
    gap.append(SequenceText(Line(k)));
    gap += "  " + Render(current_time_);
    AddRemark(kGapRemark, gap);
}

void SequenceCheck::AddUnreadable(size_t k) {
    remarks_.Add(kUnreadableRemark);
    remarks_.Add(Line(k));
}

void SequenceCheck::AddRemark(std::string_view head, std::string_view tail) {
    remark_.assign(head);
    remark_.append(tail);
    remarks_.Add(remark_);
}

// If two of five lines are settled and one was removed, settled_ is 2 and next_ is 3: Line(3) is
// all_[3] and Count() is 2 + (5 - 3) = 4.
std::string_view SequenceCheck::Line(size_t k) const {
    return k <= settled_ ? all_[k - 1] : all_[next_ + (k - 1 - settled_)];
}

// Only next_ moves; nothing is shifted here. removed_ receives a view, so the line's text must
// live as long as that list is used.
void SequenceCheck::RemoveLine([[maybe_unused]] size_t k) {
    assert(k == settled_ + 1);
    if (removed_ != nullptr) {
        removed_->push_back({all_[next_], tags_ != nullptr ? (*tags_)[next_] : LineTag()});
    }
    ++next_;
}

// settled_ never exceeds next_, so the copy can only overwrite a stale entry, never a line still
// to be examined.
void SequenceCheck::AcceptLine([[maybe_unused]] size_t k) {
    assert(k == settled_ + 1);
    if (next_ != settled_) {
        all_[settled_] = all_[next_];
        if (tags_ != nullptr) {
            (*tags_)[settled_] = (*tags_)[next_];
        }
    }
    ++settled_;
    ++next_;
}

// The count depends on the size of all_, so it is taken before the cut. The unexamined rest, such
// as the last line, moves up behind the settled lines; a forward copy suits the overlap because
// the target starts before the source. Tags get the same move and cut to keep matching by index.
void SequenceCheck::Finish() {
    const size_t count = Count();
    if (next_ != settled_) {
        std::copy(all_.begin() + static_cast<std::ptrdiff_t>(next_), all_.end(),
                  all_.begin() + static_cast<std::ptrdiff_t>(settled_));
        if (tags_ != nullptr) {
            std::copy(tags_->begin() + static_cast<std::ptrdiff_t>(next_), tags_->end(),
                      tags_->begin() + static_cast<std::ptrdiff_t>(settled_));
        }
    }
    all_.resize(count);
    if (tags_ != nullptr) {
        tags_->resize(count);
    }
    settled_ = count;
    next_ = count;
}

}  // namespace pelerin
