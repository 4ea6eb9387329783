/*
 * Drives the serial component against a fake port and a test clock. Arrived bytes wait in the port
 * until a pump moves them into the component's ring, and GetByte takes them out from there. The
 * tests cover a full ring, its wrap, clearing, delays that keep pumping, sending, errors on a
 * closed port, and the settings passed on when a port is opened.
 */
#include "link/ComUnit.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "support/FakeSerialPort.h"
#include "support/RecordingFrontEnd.h"
#include "support/TestClock.h"

namespace pelerin {
namespace {

class ComUnitTest : public ::testing::Test {
  protected:
    // Bytes that arrived are seen by the first pump after a wait.
    void PumpNextTick() {
        com.WaitForEvents(1);
        com.ProcessMessages();
    }

    TestClock clock;
    FakeSerialPort port{&clock};
    RecordingFrontEnd front;
    TComUnit com{port, front, clock};
};

// The pattern repeats after 251 bytes, which divides neither 32768 nor 32769, so a stretch lost or
// read twice at the ring's edge changes the text.
std::string Pattern(size_t count, size_t offset = 0) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>((i + offset) * 7 % 251);
    }
    return bytes;
}

TEST_F(ComUnitTest, FullRingKeepsFurtherBytesInThePortUntilGetByteMakesRoom) {
    com.OpenPort("ttyS0", 9600, 1, 8, 'N');
    // 37769 bytes are sent and the ring holds 32768 unread, so 5001 stay behind in the port.
    const std::string sent = Pattern(32769 + 5000);
    port.Arrive(sent);
    PumpNextTick();
    EXPECT_EQ(com.UnreadCount(), 32768);
    EXPECT_EQ(com.WritePosition(), 32768);
    EXPECT_EQ(port.incoming.size(), 5001u);
    EXPECT_LE(port.largest_read, TComUnit::kLocalBufferBytes);

    std::string received;
    while (received.size() < sent.size()) {
        // Emptying the ring before each pump makes room for what is still in the port; the order
        // of the bytes must survive this.
        while (com.UnreadCount() > 0) {
            received += static_cast<char>(com.GetByte());
        }
        PumpNextTick();
    }
    EXPECT_EQ(received, sent);
}

TEST_F(ComUnitTest, RingWrapsToPositionOneNotZero) {
    com.OpenPort("ttyS0", 9600, 1, 8, 'N');
    std::string received;
    // Starting at 0, the write position follows the count up to 32768. Byte 32769 brings it to 1
    // and not to 0, and byte 32770 to 2. Reading each byte at once keeps the ring from filling up
    // on the way.
    const std::string sent = Pattern(32770, 3);
    for (const char c : sent) {
        port.Arrive(std::string(1, c));
        PumpNextTick();
        if (received.size() == 32769) {
            // The 32770th byte went where the wrap rule says.
            EXPECT_EQ(com.WritePosition(), 2);
        }
        received += static_cast<char>(com.GetByte());
    }
    EXPECT_EQ(received, sent);
    EXPECT_EQ(com.ReadPosition(), 2);
}

TEST_F(ComUnitTest, ClearBufferEmptiesTheRingButNotThePort) {
    com.OpenPort("ttyS0", 9600, 1, 8, 'N');
    port.Arrive("abc");
    PumpNextTick();
    // These two arrive without a pump, so they are still in the port when the ring is cleared and
    // must turn up after the next one.
    port.Arrive("de");
    com.ClearBuffer();
    EXPECT_EQ(com.UnreadCount(), 0);
    EXPECT_EQ(com.WritePosition(), 0);
    PumpNextTick();
    ASSERT_EQ(com.UnreadCount(), 2);
    EXPECT_EQ(com.GetByte(), 'd');
}

TEST_F(ComUnitTest, ZeroAndNegativeCountsReadNothing) {
    com.OpenPort("ttyS0", 9600, 1, 8, 'N');
    port.Arrive("x");
    // The receive handler is called directly, past the pump. The byte has to remain in the port,
    // since no count asked for it.
    com.Comm1RxChar(0);
    com.Comm1RxChar(-3);
    EXPECT_EQ(com.UnreadCount(), 0);
    EXPECT_EQ(port.incoming.size(), 1u);
}

TEST_F(ComUnitTest, DelayOfZeroPumpsOnceAndDoesNotWait) {
    com.Delay(0);
    EXPECT_EQ(front.pumps, 1);
    EXPECT_EQ(clock.WaitedMs(), 0u);
}

TEST_F(ComUnitTest, DelayWaitsTheRoundedDurationAndKeepsPumping) {
    com.OpenPort("ttyS0", 9600, 1, 8, 'N');
    // The bytes arrive halfway through the delay. They can only be in the ring at the end if the
    // delay pumps while it waits.
    clock.OnAdvance([&](uint32_t) {
        if (clock.WaitedMs() == 500) {
            port.Arrive("late");
        }
    });
    // 1.0004 s is 1000.4 ms and is rounded to 1000.
    com.Delay(1.0004);
    EXPECT_EQ(clock.WaitedMs(), 1000u);
    EXPECT_EQ(com.UnreadCount(), 4);
    // More than 100 pumps in 1000 ms means less than 10 ms between them on average.
    EXPECT_GT(front.pumps, 100);
}

TEST_F(ComUnitTest, DelayEndsAtTheNextPumpOnceTerminatingButNotOnStop) {
    front.on_pump = [&](long pump) {
        if (pump == 3) {
            front.RequestTerminate();
        }
    };
    com.Delay(2);
    // The full delay would be 2000 ms; ending at the third pump keeps it far below 100.
    EXPECT_LT(clock.WaitedMs(), 100u);
}

TEST_F(ComUnitTest, SendTextPumpsBeforeEachByteAndStopsWhenTerminating) {
    com.OpenPort("ttyS0", 9600, 1, 8, 'N');
    com.SendText("TP");
    EXPECT_EQ(port.written, "TP");
    com.SendText("");
    EXPECT_EQ(port.written, "TP");

    // The pump comes before the byte, so once the application is ending not even the first byte
    // goes out.
    front.RequestTerminate();
    com.SendText("O");
    EXPECT_EQ(port.written, "TP");
}

TEST_F(ComUnitTest, ModemLinesOnAClosedPortRaiseTheComponentError) {
    try {
        com.SetDTR(true);
        FAIL() << "no error";
    } catch (const ECommError& e) {
        // The text is compared exactly, including the blank at its end.
        EXPECT_STREQ(e.what(), "Port not open, unable to complete operation (Error: -1) ");
        EXPECT_EQ(e.Code(), -1);
    }
}

struct OpenCase {
    const char* legend;
    int32_t baud;
    uint8_t stop_bits;
    uint8_t data_bits;
    char parity;
    int32_t expected_baud;
    StopBits expected_stop_bits;
    int expected_data_bits;
    Parity expected_parity;
};

TEST(ComUnitOpenPort, MapsOfferedSettingsAndKeepsThePreviousOneOtherwise) {
    // Each setting is judged by itself. Every row has its own TComUnit, so a value that is not
    // offered falls back to the initial 9600, one stop bit, 8 data bits and no parity, while the
    // valid values beside it are still used.
    const OpenCase cases[] = {
        {"9600 8N1", 9600, 1, 8, 'N', 9600, StopBits::One, 8, Parity::None},
        {"offered rates", 14400, 2, 7, 'E', 14400, StopBits::Two, 7, Parity::Even},
        {"56000 mark", 56000, 1, 8, 'M', 56000, StopBits::One, 8, Parity::Mark},
        {"115200 odd", 115200, 1, 8, 'O', 115200, StopBits::One, 8, Parity::Odd},
        {"110 space", 110, 1, 8, 'S', 110, StopBits::One, 8, Parity::Space},
        {"128000 is not offered", 128000, 1, 8, 'N', 9600, StopBits::One, 8, Parity::None},
        {"1000 is not a rate", 1000, 1, 8, 'N', 9600, StopBits::One, 8, Parity::None},
        {"small e is no parity letter", 9600, 1, 8, 'e', 9600, StopBits::One, 8, Parity::None},
        {"stop bits 0", 9600, 0, 8, 'N', 9600, StopBits::One, 8, Parity::None},
        {"data bits 5", 9600, 1, 5, 'N', 9600, StopBits::One, 8, Parity::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TestClock clock;
        FakeSerialPort port;
        RecordingFrontEnd front;
        TComUnit com(port, front, clock);
        com.OpenPort("ttyS1", c.baud, c.stop_bits, c.data_bits, c.parity);
        EXPECT_EQ(port.opened_with.device_name, "ttyS1");
        EXPECT_EQ(port.opened_with.baud_rate, c.expected_baud);
        EXPECT_EQ(port.opened_with.stop_bits, c.expected_stop_bits);
        EXPECT_EQ(port.opened_with.data_bits, c.expected_data_bits);
        EXPECT_EQ(port.opened_with.parity, c.expected_parity);
    }
}

TEST(ComUnitOpenPort, UnofferedValuesKeepWhatAnEarlierOpenSet) {
    TestClock clock;
    FakeSerialPort port;
    RecordingFrontEnd front;
    TComUnit com(port, front, clock);
    com.OpenPort("a", 19200, 2, 7, 'O');
    com.ClosePort();
    // All four values are ones that are not offered, so the second open must use 19200, 2, 7 and
    // odd from the first. Closing the port in between does not reset them.
    com.OpenPort("b", 128000, 0, 5, 'x');
    EXPECT_EQ(port.opened_with.baud_rate, 19200);
    EXPECT_EQ(port.opened_with.stop_bits, StopBits::Two);
    EXPECT_EQ(port.opened_with.data_bits, 7);
    EXPECT_EQ(port.opened_with.parity, Parity::Odd);
}

}  // namespace
}  // namespace pelerin
