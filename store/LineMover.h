// The rows of pelerin_lines, the table of schema 3 and before, moved into the rows of this
// schema as the engine reads them, in whatever order: held per group, and moved a group at a
// time once `limit` rows are held, so the move never holds more at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store/LineRow.h"

namespace pelerin {

class LineMover {
  public:
    using AddLines = std::function<void(int64_t group_id, const std::vector<LineRow>& rows)>;

    // `stations`: each group's station code, as the database keeps it.
    LineMover(std::map<int64_t, std::string> stations, AddLines add, size_t limit)
        : stations_(std::move(stations)), add_(std::move(add)), limit_(limit) {}

    // An old row: its group, its line and its time ("" for none), as the database gave them.
    void Take(int64_t group_id, std::string line, std::string time);
    // Moves what is held.
    void Finish();

  private:
    std::map<int64_t, std::string> stations_;
    AddLines add_;
    size_t limit_;
    std::map<int64_t, std::vector<std::pair<std::string, std::string>>> held_;
    size_t count_ = 0;
};

}  // namespace pelerin
