// The serial component over termios.
#pragma once

#include "platform/SerialPort.h"
#include "platform/UniqueFd.h"

namespace pelerin {

// A bare device name ("ttyUSB0") is looked up under /dev/; a path is used as it is.
std::string DevicePath(const std::string& device_name);

class TermiosSerialPort : public ISerialPort {
  public:
    void Open(const LineSettings& settings) override;
    bool IsOpen() const override { return fd_.Valid(); }
    void Close() override;
    bool SetDTR(bool on) override;
    bool SetRTS(bool on) override;
    int Write(const uint8_t* data, int length) override;
    int Read(uint8_t* buffer, int length) override;
    int BytesWaiting() override;
    int PollHandle() const override { return fd_.Get(); }

  private:
    bool SetModemLine(int line, bool on);

    UniqueFd fd_;
    // TIOCEXCL was set and is cleared at the close.
    bool exclusive_ = false;
};

// Sets a rate that termios has no constant for; errno on failure, else 0.
int SetArbitraryBaudRate(int fd, int32_t rate);

}  // namespace pelerin
