// The clock of the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Clock.h"

namespace pelerin {

// Time stands still until the code waits; a wait moves it on at once by the full amount.
class TestClock : public IClock {
  public:
    explicit TestClock(DateTime start = {2006, 3, 14, 9, 30, 0}, uint32_t start_tick = 1000)
        : start_(start), start_tick_(start_tick), tick_(start_tick) {}

    uint32_t TickCount() override { return tick_; }
    DateTime Now() override;
    bool Wait(uint32_t max_ms, const std::vector<int>& handles) override;

    void Advance(uint32_t ms);
    // Called after every advance with the new tick; scripted devices deliver bytes here.
    void OnAdvance(std::function<void(uint32_t)> hook) { hook_ = std::move(hook); }
    uint64_t WaitedMs() const { return waited_ms_; }
    void SetNow(const DateTime& now);

  private:
    DateTime start_;
    uint32_t start_tick_;
    uint32_t tick_;
    uint64_t waited_ms_ = 0;
    std::function<void(uint32_t)> hook_;
};

}  // namespace pelerin
