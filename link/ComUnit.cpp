/*
 * Carries bytes between a serial port and a fixed ring while keeping long loops responsive.
 * ProcessMessages is the centre: it runs the front end and moves waiting bytes into the ring
 * through Comm1RxChar, and GetByte takes them out in order of arrival. Delay and SendText pump as
 * they go and give up once the front end is terminating. Pumps are throttled, so OpenPort and
 * WaitForEvents set look_now_ to make the next one look at once.
 */
#include "link/ComUnit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/Errors.h"

namespace pelerin {

namespace {

struct ParityLetter {
    char letter;
    Parity parity;
};

constexpr ParityLetter kParityLetters[] = {{'E', Parity::Even},
                                           {'M', Parity::Mark},
                                           {'N', Parity::None},
                                           {'O', Parity::Odd},
                                           {'S', Parity::Space}};

// Waits are cut into slices this long so a pause never blocks past a user request for long.
constexpr uint32_t kWaitSliceMs = 5;

}  // namespace

// Keeps references only: the port, front end and clock must outlive this object, whose destructor
// still closes the port.
TComUnit::TComUnit(ISerialPort& comm1, IFrontEnd& front_end, IClock& clock)
    : comm1_(comm1), front_end_(front_end), clock_(clock) {}

TComUnit::~TComUnit() {
    comm1_.Close();
}

void TComUnit::OpenPort(const std::string& port_name, int32_t baud_rate, uint8_t stop_bits,
                        uint8_t data_bits, char parity) {
    settings_.device_name = port_name;
    if (std::find(std::begin(kOfferedBaudRates), std::end(kOfferedBaudRates), baud_rate) !=
        std::end(kOfferedBaudRates)) {
        settings_.baud_rate = baud_rate;
    }
    if (stop_bits == 1) {
        settings_.stop_bits = StopBits::One;
    } else if (stop_bits == 2) {
        settings_.stop_bits = StopBits::Two;
    }
    if (data_bits == 7 || data_bits == 8) {
        settings_.data_bits = data_bits;
    }
    for (const auto& entry : kParityLetters) {
        if (entry.letter == parity) {
            settings_.parity = entry.parity;
        }
    }
    comm1_.Open(settings_);
    // Set only after Open has returned, so an Open that throws does not turn listening back on.
    look_now_ = true;
    listening_ = true;
}

bool TComUnit::PortOpen() const {
    return comm1_.IsOpen();
}

void TComUnit::ClosePort() {
    if (PortOpen()) {
        comm1_.Close();
    }
}

bool TComUnit::SetDTR(bool on) {
    return comm1_.SetDTR(on);
}

bool TComUnit::SetRTS(bool on) {
    return comm1_.SetRTS(on);
}

void TComUnit::SendText(const std::string& text) {
    for (const char c : text) {
        // The pump runs before each byte, so a termination request can leave the text partly sent.
        if (ProcessMessages()) {
            return;
        }
        const auto byte = static_cast<uint8_t>(c);
        comm1_.Write(&byte, 1);
    }
}

void TComUnit::SendTextChecked(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int length = static_cast<int>(text.size());
    if (comm1_.Write(bytes, length) != length) {
        throw ECommError("Write error", ETIMEDOUT);
    }
}

void TComUnit::Delay(double seconds) {
    // Rounded to whole milliseconds and clamped before the cast, since converting a double outside
    // the range of uint32_t is undefined.
    const double ms = std::round(seconds * 1000.0);
    const uint32_t duration = ms <= 0              ? 0
                              : ms >= 4294967295.0 ? UINT32_MAX
                                                   : static_cast<uint32_t>(ms);
    const uint32_t start = clock_.TickCount();
    for (;;) {
        const bool terminating = ProcessMessages();
        // The unsigned difference stays right when the tick count wraps: from 4294967290 to 4
        // gives 10. The pump comes before this test, so even a zero delay pumps once.
        const uint32_t elapsed = clock_.TickCount() - start;
        if (elapsed >= duration || terminating) {
            return;
        }
        // A delay of 12 ms with exact waits is cut into 5, 5 and 2.
        WaitForEvents(std::min(duration - elapsed, kWaitSliceMs));
    }
}

void TComUnit::ClearBuffer() {
    // Both positions must be reset together: reader and writer follow the same path, 0, 1 to
    // 32768, then 1 again, and meet only if they start at the same place.
    write_position_ = 0;
    read_position_ = 0;
    unread_count_ = 0;
}

uint8_t TComUnit::GetByte() {
    if (unread_count_ == 0) {
        throw std::logic_error("GetByte on an empty ring");
    }
    const uint8_t byte = ring_[read_position_];
    read_position_ = Advance(read_position_);
    --unread_count_;
    return byte;
}

void TComUnit::Comm1RxChar(int32_t count) {
    if (count <= 0) {
        return;
    }
    // With 32000 bytes unread there is room for 768, whatever `count` says. A full ring gives 0
    // and the port is not read, so unread bytes are never overwritten.
    int32_t wanted = std::min<int32_t>(count, kRingSlots - unread_count_);
    uint8_t local[kLocalBufferBytes];
    while (wanted > 0) {
        // Read in pieces of the local buffer: 3000 wanted bytes are asked for as 1028, 1028 and
        // 944.
        const int got = comm1_.Read(local, std::min<int32_t>(wanted, kLocalBufferBytes));
        if (got <= 0) {
            break;
        }
        for (int i = 0; i < got; ++i) {
            ring_[write_position_] = local[i];
            write_position_ = Advance(write_position_);
            ++unread_count_;
        }
        wanted -= got;
    }
}

bool TComUnit::ProcessMessages() {
    // Loops pump once per byte or record; reading the clock only every few calls and looking
    // at the front end and the device once a millisecond keeps such a pump nearly free.
    if (!look_now_ && ++calls_since_clock_ < kCallsPerClockRead) {
        return front_end_.Terminating();
    }
    // Reached on the 32nd call in a row, or at once when look_now_ is set.
    calls_since_clock_ = 0;
    const uint32_t now = clock_.TickCount();
    if (look_now_ || now != last_look_) {
        // Cleared before PumpMessages, so that a look requested while the front end runs is kept
        // for the next call.
        look_now_ = false;
        last_look_ = now;
        front_end_.PumpMessages();
        if (listening_ && comm1_.IsOpen()) {
            const int waiting = comm1_.BytesWaiting();
            if (waiting > 0) {
                Comm1RxChar(waiting);
            }
        }
    }
    // Asked after the pump, so a request handled just now already counts.
    return front_end_.Terminating();
}

void TComUnit::WaitForEvents(uint32_t max_ms) {
    std::vector<int> handles;
    if (front_end_.WakeHandle() >= 0) {
        handles.push_back(front_end_.WakeHandle());
    }
    // A full ring leaves the port readable; waiting on it then would not wait at all.
    if (listening_ && comm1_.IsOpen() && unread_count_ < kRingSlots && comm1_.PollHandle() >= 0) {
        handles.push_back(comm1_.PollHandle());
    }
    // Time has passed: whatever happened meanwhile is looked at by the next pump.
    clock_.Wait(max_ms, handles);
    look_now_ = true;
}

}  // namespace pelerin
