// A scripted serial component: bytes "arrive" when the test says so, everything sent and
// every modem-line change is recorded with the tick it happened at.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/SerialPort.h"

namespace pelerin {

class FakeSerialPort : public ISerialPort {
  public:
    explicit FakeSerialPort(IClock* clock = nullptr) : clock_(clock) {}

    void Open(const LineSettings& settings) override {
        if (open) {
            throw ECommError("Port already assigned (open)", -1);
        }
        if (open_error) {
            throw ECommError(*open_error);
        }
        open = true;
        opened_with = settings;
        ++opens;
    }
    bool IsOpen() const override { return open; }
    void Close() override { open = false; }
    bool SetDTR(bool on) override { return ModemLine(on ? "DTR on" : "DTR off"); }
    bool SetRTS(bool on) override { return ModemLine(on ? "RTS on" : "RTS off"); }
    int Write(const uint8_t* data, int length) override {
        if (!open) {
            throw ECommError("Write error", 9);
        }
        if (write_times_out) {
            return -1;
        }
        written.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        const std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        Record("write " + bytes);
        if (on_write) {
            on_write(bytes);
        }
        return length;
    }
    int Read(uint8_t* buffer, int length) override {
        const int n = std::min<int>(length, static_cast<int>(incoming.size()));
        for (int i = 0; i < n; ++i) {
            buffer[i] = incoming.front();
            incoming.pop_front();
        }
        largest_read = std::max(largest_read, length);
        return n;
    }
    int BytesWaiting() override { return open ? static_cast<int>(incoming.size()) : 0; }
    int PollHandle() const override { return -1; }

    void Arrive(const std::string& bytes) {
        incoming.insert(incoming.end(), bytes.begin(), bytes.end());
    }

    bool open = false;
    int opens = 0;
    bool has_modem_lines = true;
    // The line takes nothing: a write gives up as the real port does after its time limit.
    bool write_times_out = false;
    std::optional<ECommError> open_error;
    LineSettings opened_with;
    std::deque<uint8_t> incoming;
    std::string written;
    int largest_read = 0;
    // "<tick> <event>" for every modem-line change and write.
    std::vector<std::string> events;
    // Runs after every write with the bytes written: a scripted device answers here.
    std::function<void(const std::string&)> on_write;

  private:
    bool ModemLine(const std::string& what) {
        if (!open) {
            throw ECommError("Port not open, unable to complete operation", -1);
        }
        Record(what);
        return has_modem_lines;
    }
    void Record(const std::string& what) {
        events.push_back(std::to_string(clock_ != nullptr ? clock_->TickCount() : 0) + " " + what);
    }

    IClock* clock_;
};

}  // namespace pelerin
