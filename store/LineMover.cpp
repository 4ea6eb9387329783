#include "store/LineMover.h"

namespace pelerin {

void LineMover::Take(int64_t group_id, std::string line, std::string time) {
    held_[group_id].emplace_back(std::move(line), std::move(time));
    if (++count_ >= limit_) {
        Finish();
    }
}

void LineMover::Finish() {
    for (auto& [group_id, lines] : held_) {
        std::vector<std::string> storage(lines.size());
        std::vector<LineRow> rows;
        rows.reserve(lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            rows.push_back(
                MovedLineRow(lines[i].first, lines[i].second, stations_[group_id], storage[i]));
        }
        add_(group_id, rows);
    }
    held_.clear();
    count_ = 0;
}

}  // namespace pelerin
