// One run of the continuity check over a station's lines: remarks on unreadable lines,
// duplicates, lines out of time order, restarts and gaps; duplicates and out-of-order lines
// are removed from the list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/LineYear.h"
#include "platform/Clock.h"
#include "text/LineList.h"

namespace pelerin {

// A line the check removed, with its tag (none where the check had no tags).
struct RemovedLine {
    std::string_view line;
    LineTag tag;
};

class SequenceCheck {
  public:
    // `lines` holds at least one line; `remarks` is cleared first.
    SequenceCheck(LineList& lines, LineList& remarks, IClock& clock);
    // With the lines' years and faults beside them, for lines bound for a file whose name
    // gives `file_year`: a line of another year is compared by its full date with the line
    // before it, so that it never pushes a line of its file's year out. `tags` loses what
    // `lines` loses; `removed`, when given, gets every line removed.
    SequenceCheck(LineList& lines, LineList& remarks, IClock& clock, LineTags* tags, int file_year,
                  std::vector<RemovedLine>* removed);

    void Run();

    // Steps of the check over line k (counted from 1, at least 2), the line under
    // examination. ReadLinePair reads it against line k-1 across the turn of the year.
    void ReadLinePair(size_t k);
    void DropOutOfOrder(size_t k);

  private:
    // Lines before the one under examination are settled and never removed, so a removal
    // only ever drops the line under examination. Settled lines are packed towards the front
    // as the check moves on and the list is cut to size once at the end: removing a third of
    // a million lines stays linear.
    size_t Count() const { return settled_ + (all_.size() - next_); }
    std::string_view Line(size_t k) const;
    void RemoveLine(size_t k);
    void AcceptLine(size_t k);
    void Finish();

    // What can't be read keeps the value it held, normally that of the line accepted last.
    void ReadCurrent(size_t k);
    void TestSequence(size_t k);
    void AddUnreadable(size_t k);
    void AddRemark(std::string_view head, std::string_view tail);
    // Line k is of another year than its file's.
    bool OtherYear(size_t k) const;
    // Reads lines k-1 and k by their full dates, when either is of another year; true then.
    bool ReadFullPair(size_t k);

    LineViews& all_;
    LineList& remarks_;
    IClock& clock_;
    LineTags* tags_ = nullptr;
    int file_year_ = 0;
    std::vector<RemovedLine>* removed_ = nullptr;
    // The previous date-time was read by its full date.
    bool previous_full_ = false;
    size_t settled_ = 0;  // lines 1 .. settled_ sit at the front of all_
    size_t next_ = 0;     // index in all_ of line settled_ + 1

    int current_year_ = 0;
    // Unknown only when the first line could not be read and no line has set them since.
    std::optional<int> previous_number_;
    std::optional<DateTime> previous_time_;
    std::optional<int> current_number_;
    std::optional<DateTime> current_time_;
    // A remark is put together here before the list takes a copy.
    std::string remark_;
};

}  // namespace pelerin
