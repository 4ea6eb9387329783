// A logger on the fake serial port, in test time: it answers "T" on chosen attempts and
// streams bytes after "P", each piece arriving at a tick of its own.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/Clock.h"
#include "support/FakeSerialPort.h"
#include "support/TestClock.h"

namespace pelerin {

class ScriptedLogger {
  public:
    ScriptedLogger(TestClock& clock, FakeSerialPort& port) : clock_(clock), port_(port) {
        clock_.OnAdvance([this](uint32_t tick) { Deliver(tick); });
        port_.on_write = [this](const std::string& bytes) { Heard(bytes); };
    }

    // Bytes scheduled at tick t arrive just after it: a look at tick t does not see them yet.
    void At(uint32_t tick, const std::string& bytes) { pending_.emplace(tick, bytes); }

    // The answer to "T" number `attempt` (counted from 1), `delay_ms` after it.
    void AnswerAttempt(int attempt, std::string reply, uint32_t delay_ms = 300) {
        answers_[attempt] = {std::move(reply), delay_ms};
    }
    // After "P": (delay after "P", bytes) pieces, in order.
    void StreamAfterP(uint32_t delay_ms, const std::string& bytes) {
        stream_.emplace_back(delay_ms, bytes);
    }
    // What the next "P" brings instead, as after an acknowledgment.
    void NextStream(const std::string& bytes) {
        stream_.clear();
        stream_.emplace_back(200, bytes);
    }

    int attempts = 0;
    std::vector<uint32_t> t_ticks;
    std::vector<uint32_t> p_ticks;
    std::vector<uint32_t> o_ticks;

  private:
    void Heard(const std::string& bytes) {
        const uint32_t now = clock_.TickCount();
        for (const char c : bytes) {
            if (c == 'T') {
                t_ticks.push_back(now);
                const auto answer = answers_.find(++attempts);
                if (answer != answers_.end()) {
                    At(now + answer->second.second, answer->second.first);
                }
            } else if (c == 'P') {
                p_ticks.push_back(now);
                for (const auto& [delay, piece] : stream_) {
                    At(now + delay, piece);
                }
            } else if (c == 'O') {
                o_ticks.push_back(now);
            }
        }
    }
    void Deliver(uint32_t tick) {
        while (!pending_.empty() && pending_.begin()->first < tick) {
            port_.Arrive(pending_.begin()->second);
            pending_.erase(pending_.begin());
        }
    }

    TestClock& clock_;
    FakeSerialPort& port_;
    std::multimap<uint32_t, std::string> pending_;
    std::map<int, std::pair<std::string, uint32_t>> answers_;
    std::vector<std::pair<uint32_t, std::string>> stream_;
};

}  // namespace pelerin
