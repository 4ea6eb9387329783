/*
 * Collects the runs' start times, those of failed runs included, and has MedianSpacing find their
 * usual interval.
 */
#include "watch/RunRecord.h"

#include "watch/Health.h"

namespace pelerin {

int64_t UsualRunInterval(const std::vector<RunRecord>& runs) {
    std::vector<int64_t> starts;
    starts.reserve(runs.size());
    for (const RunRecord& run : runs) {
        starts.push_back(run.started);
    }
    return MedianSpacing(std::move(starts), 1);
}

}  // namespace pelerin
