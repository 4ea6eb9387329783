/*
 * Moves time by hand: a wait adds its full length to the tick, and the date follows from the tick.
 */
#include "support/TestClock.h"

namespace pelerin {

DateTime TestClock::Now() {
    // Unsigned subtraction keeps the elapsed time right when the tick wraps; 1999 ms count as 1
    // second.
    return AddSeconds(start_,
                      static_cast<int64_t>(static_cast<uint32_t>(tick_ - start_tick_) / 1000u));
}

bool TestClock::Wait(uint32_t max_ms, const std::vector<int>& /*handles*/) {
    Advance(max_ms);
    return false;
}

void TestClock::Advance(uint32_t ms) {
    tick_ += ms;
    waited_ms_ += ms;
    if (hook_) {
        hook_(tick_);
    }
}

void TestClock::SetNow(const DateTime& now) {
    start_ = now;
    start_tick_ = tick_;
}

}  // namespace pelerin
