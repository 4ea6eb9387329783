// The serial component: one device, its line settings, the modem-control lines, and bytes
// in and out. Failures raise ECommError with the component's texts.
#pragma once

#include <cstdint>
#include <string>

namespace pelerin {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct LineSettings {
    std::string device_name = "Com1";
    int32_t baud_rate = 9600;
    StopBits stop_bits = StopBits::One;
    int data_bits = 8;
    Parity parity = Parity::None;
};

class ISerialPort {
  public:
    virtual ~ISerialPort() = default;

    // Opens the device exclusively with these settings; raw, no flow control by software.
    virtual void Open(const LineSettings& settings) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    // False when the device has no modem-control lines (a pseudo-terminal).
    virtual bool SetDTR(bool on) = 0;
    virtual bool SetRTS(bool on) = 0;

    // Hands the bytes to the device, waiting at most 100 ms; the count written, or -1 when
    // the wait ran out.
    virtual int Write(const uint8_t* data, int length) = 0;
    // The bytes that have already arrived, at most `length`; 0 when none. Never waits.
    virtual int Read(uint8_t* buffer, int length) = 0;
    // How many bytes wait in the input queue. A device that went away raises "Read error".
    virtual int BytesWaiting() = 0;
    // Readable when bytes arrive; -1 while closed.
    virtual int PollHandle() const = 0;
};

}  // namespace pelerin
