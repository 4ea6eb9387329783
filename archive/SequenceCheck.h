// One run of the continuity check over a station's lines: remarks on unreadable lines,
// duplicates, lines out of time order, restarts and gaps; duplicates and out-of-order lines
// are removed from the list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "text/LineList.h"

namespace pelerin {

class SequenceCheck {
  public:
    // `lines` holds at least one line; `remarks` is cleared first.
    SequenceCheck(LineList& lines, LineList& remarks, IClock& clock);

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

    LineViews& all_;
    LineList& remarks_;
    IClock& clock_;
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
