/*
 * Runs the serial port against a pseudo-terminal: the port opens the slave side while the test
 * plays the connected device on the master side. The tests check the line settings as seen from
 * the master, the bytes passing both ways, and the exact error texts. Failures arrive as
 * ECommError, whose text carries a system error number or -1 and ends in a space.
 */
#include "platform/TermiosSerialPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>

#include "platform/Errors.h"
#include "support/TempDir.h"
#include "tools/simulator/LineReport.h"
#include "tools/simulator/Pty.h"

namespace pelerin {
namespace {

LineSettings Settings(const std::string& device, int32_t baud = 9600) {
    LineSettings settings;
    settings.device_name = device;
    settings.baud_rate = baud;
    return settings;
}

std::string AllByteValues() {
    std::string bytes;
    // The counter is an int because an 8-bit one could never reach 256, and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

// Reads what the port has until `count` bytes came or the line stayed quiet for a second.
std::string ReadFromPort(TermiosSerialPort& port, size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
        pollfd p{port.PollHandle(), POLLIN, 0};
        // Zero means a second passed without data and a negative value means poll failed. Both end
        // the loop, so the caller gets a short string to compare and does not hang.
        if (::poll(&p, 1, 1000) <= 0) {
            break;
        }
        uint8_t buffer[64];
        // The read is held to the 64-byte buffer, so 256 bytes take at least four rounds.
        const int n = port.Read(buffer, std::min(port.BytesWaiting(), 64));
        bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return bytes;
}

TEST(TermiosSerialPort, OpensRaw8N1AtTheRequestedRate) {
    Pty pty;
    TermiosSerialPort port;
    port.Open(Settings(pty.SlavePath()));
    termios tio{};
    // The master side reports the settings of its slave.
    ASSERT_EQ(::tcgetattr(pty.Master(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B9600));
    // The character size is a field of several bits, so it is compared under its mask and not
    // tested as a single flag.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_NE(tio.c_cflag & (CREAD | CLOCAL), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // Any of these flags would swallow or change bytes: XON/XOFF characters, CR and LF, or the
    // eighth bit.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    // With both at zero a read returns at once with what is there, so waiting is left to poll on
    // the handle.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

TEST(TermiosSerialPort, BytesThatWaitedOnTheLineBeforeTheOpenAreDropped) {
    Pty pty;
    // The line is up before the run, as a logger's is: what it sends waits in the queue.
    const UniqueFd held(::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(held.Valid());
    const std::string stale = "LATE ANSWER\n";
    ASSERT_EQ(::write(pty.Master(), stale.data(), stale.size()),
              static_cast<ssize_t>(stale.size()));
    TermiosSerialPort port;
    port.Open(Settings(pty.SlavePath()));
    ASSERT_EQ(::write(pty.Master(), "OK\n", 3), 3);
    // Had the stale text survived the open, it would come first and the result would begin with
    // "LATE".
    EXPECT_EQ(ReadFromPort(port, 3), "OK\n");
}

TEST(TermiosSerialPort, EveryByteValuePassesUnchangedBothWays) {
    Pty pty;
    TermiosSerialPort port;
    port.Open(Settings(pty.SlavePath()));
    // The set includes bytes that a terminal in its usual mode acts on, such as 0x03 (interrupt),
    // 0x0D (turned into LF) and 0x11 and 0x13 (flow control).
    const std::string all = AllByteValues();
    pty.Send(all);
    EXPECT_EQ(ReadFromPort(port, all.size()), all);

    ASSERT_EQ(port.Write(reinterpret_cast<const uint8_t*>(all.data()), 256), 256);
    EXPECT_EQ(pty.Receive(all.size()), all);
}

TEST(TermiosSerialPort, RatesWithoutATermiosConstantReachTheLine) {
    Pty pty;
    for (const int32_t rate : {14400, 56000, 128000}) {
        SCOPED_TRACE(rate);
        // The port lives for one round only. The slave must be released before the next open, or
        // that open would be refused as busy.
        TermiosSerialPort port;
        port.Open(Settings(pty.SlavePath(), rate));
        EXPECT_EQ(simulator::DescribeLine(pty.Master()), std::to_string(rate) + " 8N1 raw");
    }
}

TEST(TermiosSerialPort, ASecondOpenerIsRefusedWithBusy) {
    Pty pty;
    TermiosSerialPort first;
    first.Open(Settings(pty.SlavePath()));
    TermiosSerialPort second;
    try {
        second.Open(Settings(pty.SlavePath()));
        FAIL() << "no error";
    } catch (const ECommError& e) {
        // 16 is EBUSY on Linux.
        EXPECT_STREQ(e.what(), "Error accessing specified device (Error: 16) ");
    }
    first.Close();
    // The same object is used again: a failed open must leave it able to open later, and Close
    // must give up the claim on the device.
    EXPECT_NO_THROW(second.Open(Settings(pty.SlavePath())));
}

struct OpenErrorCase {
    const char* legend;
    std::string device;
    std::string message;
};

TEST(TermiosSerialPort, DevicesThatCannotServeGiveTheComponentErrors) {
    TempDir dir;
    dir.Write("plain", "x");
    // The numbers are errno values on Linux: 2 is ENOENT and 25 is ENOTTY. The plain file exists
    // and is turned down for its kind, which gives -1 and no errno value.
    const OpenErrorCase cases[] = {
        {"no such device", dir / "ttyNONE", "Error accessing specified device (Error: 2) "},
        {"bare name under /dev", "ttyPELERIN-NONE", "Error accessing specified device (Error: 2) "},
        {"empty name", "", "Error accessing specified device (Error: 2) "},
        {"not a character device", dir / "plain",
         "Invalid device handle, access denied (Error: -1) "},
        {"a character device that is no terminal", "/dev/null",
         "Error updating DataControlBlock (Error: 25) "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TermiosSerialPort port;
        try {
            port.Open(Settings(c.device));
            ADD_FAILURE() << "no error";
        } catch (const ECommError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // A device may be opened first and refused afterwards, as /dev/null is, so the port must
        // not stay open after the throw.
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(TermiosSerialPort, ModemLinesOfAPseudoTerminalReportFalseWithoutRaising) {
    Pty pty;
    TermiosSerialPort port;
    // Without an open port this is an error. Once open, a pseudo-terminal has no modem lines to
    // set, and the calls just return false.
    EXPECT_THROW(port.SetDTR(true), ECommError);
    port.Open(Settings(pty.SlavePath()));
    EXPECT_FALSE(port.SetDTR(true));
    EXPECT_FALSE(port.SetRTS(false));
    try {
        port.Open(Settings(pty.SlavePath()));
        FAIL() << "no error";
    } catch (const ECommError& e) {
        EXPECT_STREQ(e.what(), "Port already assigned (open) (Error: -1) ");
    }
}

TEST(TermiosSerialPort, APeerThatHangsUpIsAReadErrorNotAQuietLine) {
    Pty pty;
    TermiosSerialPort port;
    port.Open(Settings(pty.SlavePath()));
    pty.Send("ab");
    // The bytes are taken before the hang-up, so nothing is waiting when the master closes.
    EXPECT_EQ(ReadFromPort(port, 2), "ab");
    pty.CloseMaster();
    try {
        // Returning 0 here would look like a line with nothing to say. Error 5 is EIO.
        port.BytesWaiting();
        FAIL() << "no error";
    } catch (const ECommError& e) {
        EXPECT_STREQ(e.what(), "Read error (Error: 5) ");
    }
}

}  // namespace
}  // namespace pelerin
