/*
 * Takes the period of the first record that has one above 0, so the order of `runs` decides.
 */
#include "watch/RunRecord.h"

#include <algorithm>

namespace pelerin {

int64_t UsualRunInterval(const std::vector<RunRecord>& runs) {
    const auto scheduled = std::find_if(
        runs.begin(), runs.end(), [](const RunRecord& run) { return run.period_seconds > 0; });
    return scheduled == runs.end() ? 0 : scheduled->period_seconds;
}

}  // namespace pelerin
