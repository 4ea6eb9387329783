/*
 * Holds a progress position and clamps it whenever the range or the position is set.
 */
#include "frontend/FrontEnd.h"

#include <algorithm>

namespace pelerin {

void ProgressState::SetRange(int min, int max, int step) {
    min_ = min;
    max_ = max;
    step_ = step;
    // std::clamp needs ordered bounds, so a reversed range pins the position to min_.
    position_ = std::clamp(position_, min_, std::max(min_, max_));
}

void ProgressState::Step() {
    position_ += step_;
    if (position_ > max_) {
        position_ = min_;
    }
}

void ProgressState::SetPosition(int position) {
    position_ = std::clamp(position, min_, std::max(min_, max_));
}

}  // namespace pelerin
