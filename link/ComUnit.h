// The serial link: the port and its line settings, the modem lines, sending, the receive ring
// and the pause that keeps the program responsive. It is also the program's message pump:
// pumping hands user requests to the front end and arrived bytes to the ring.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "frontend/FrontEnd.h"
#include "frontend/MessagePump.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"

namespace pelerin {

// The baud rates OpenPort takes; it keeps the previous rate for any other.
inline constexpr std::array<int32_t, 13> kOfferedBaudRates = {
    110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200};

class TComUnit : public IMessagePump {
  public:
    static constexpr size_t kRingBytes = 32769;
    // Position 0 is used only on the first pass after a clear; then 1 to 32768 cycle.
    static constexpr uint16_t kRingSlots = 32768;
    static constexpr int kLocalBufferBytes = 1028;

    TComUnit(ISerialPort& comm1, IFrontEnd& front_end, IClock& clock);
    ~TComUnit() override;
    TComUnit(const TComUnit&) = delete;
    TComUnit& operator=(const TComUnit&) = delete;

    // Settings outside the offered values leave the previous setting in force.
    void OpenPort(const std::string& port_name, int32_t baud_rate, uint8_t stop_bits,
                  uint8_t data_bits, char parity);
    bool PortOpen() const;
    void ClosePort();
    bool SetDTR(bool on);
    bool SetRTS(bool on);
    void SendText(const std::string& text);
    // Sends at once, without a pump before it, and raises "Write error" when the line does
    // not take every byte: for a command whose loss must not pass unnoticed.
    void SendTextChecked(const std::string& text);
    void Delay(double seconds);
    void ClearBuffer();
    // Only while UnreadCount() is above 0.
    uint8_t GetByte();
    uint16_t UnreadCount() const { return unread_count_; }

    // Moves up to `count` waiting bytes from the port into the ring. Reads no more than the
    // ring has room for: the rest waits in the port's queue until GetByte makes room.
    void Comm1RxChar(int32_t count);

    bool ProcessMessages() override;
    // The run is done with the line: pumps no longer look at the device, so a line that goes
    // away afterwards (a logger hanging up after "O") cannot stop the filing. Bytes that come
    // stay in the port's queue. Opening the port listens again.
    void StopListening() { listening_ = false; }
    // Blocks until bytes arrive or the user acts, at most `max_ms`.
    void WaitForEvents(uint32_t max_ms);

    uint16_t WritePosition() const { return write_position_; }
    uint16_t ReadPosition() const { return read_position_; }

  private:
    static uint16_t Advance(uint16_t position) {
        return position >= kRingSlots ? 1 : static_cast<uint16_t>(position + 1);
    }

    ISerialPort& comm1_;
    IFrontEnd& front_end_;
    IClock& clock_;
    LineSettings settings_;
    std::array<uint8_t, kRingBytes> ring_{};
    uint16_t write_position_ = 0;
    uint16_t read_position_ = 0;
    uint16_t unread_count_ = 0;
    static constexpr uint32_t kCallsPerClockRead = 32;
    uint32_t calls_since_clock_ = 0;
    uint32_t last_look_ = 0;
    bool look_now_ = true;
    bool listening_ = true;
};

}  // namespace pelerin
