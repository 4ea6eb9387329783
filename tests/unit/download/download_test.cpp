// The size query and the bulk transfer in test time, against a scripted logger.
#include "download/Download.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "platform/Errors.h"
#include "support/RecordingFrontEnd.h"
#include "support/ScriptedLogger.h"
#include "support/TempDir.h"
#include "support/TestClock.h"

namespace pelerin {
namespace {

// Joins the download code to a fake port, a scripted logger and a clock that the test moves, so
// long silences cost no real time. The members depend on the order of declaration: port needs
// clock, com needs port, front and clock, and logger needs clock and port, so each must come after
// what it uses.
struct DownloadRig {
    DownloadRig() { com.OpenPort("ttyS0", 9600, 1, 8, 'N'); }

    // A new LoggerDownload is made for each call. What passes from the query to the transfer and
    // on to the acknowledgement, such as expected and stop, therefore lives in the rig.
    LoggerDownload Download() {
        return LoggerDownload({stop, expected, received, com, front, clock, file, max_bytes});
    }
    // As the run does it: "O" only for a complete transfer.
    TransferEnd TransferAndAcknowledge(const std::string& path) {
        const TransferEnd end = Download().Transfer(path);
        if (end == TransferEnd::kComplete) {
            acknowledged = Download().Acknowledge();
        }
        return end;
    }
    // Only the end of a line is compared, so whatever stands before the text does not matter. The
    // size test must come first: for a line shorter than the tail the subtraction would wrap and
    // compare would throw.
    size_t LogLinesEndingWith(const std::string& tail) const {
        size_t count = 0;
        for (const auto& line : front.log) {
            count += line.size() >= tail.size() &&
                     line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        }
        return count;
    }

    TempDir dir;
    TestClock clock;
    FakeSerialPort port{&clock};
    RecordingFrontEnd front;
    TComUnit com{port, front, clock};
    ScriptedLogger logger{clock, port};
    bool stop = false;
    int32_t expected = 0;
    int32_t received = 0;
    // The default limit leaves room for the 50 MB stream below; one test lowers it to reach the
    // cut quickly.
    int32_t max_bytes = DownloadContext::kMaxTransferBytes;
    ByteFile file;
    bool acknowledged = false;
};

struct QueryCase {
    const char* legend;
    std::function<void(DownloadRig&)> script;
    QueryOutcome outcome;
    int t_sent;
    size_t log_lines;
    bool p_sent;
};

TEST(QuerySize, AsksAsTheRowsSay) {
    const std::string long_reply(1000, 'x');
    // A query answered on attempt n sends n "T" and logs n lines. With no answer the sixth "T" is
    // sent but not logged, so there are six "T" and five lines.
    const QueryCase cases[] = {
        {"answer on the first attempt",
         [](DownloadRig& rig) { rig.logger.AnswerAttempt(1, "LOGGER 7\r\n"); },
         QueryOutcome::kAnswered, 1, 1, true},
        {"a bare LF is an answer", [](DownloadRig& rig) { rig.logger.AnswerAttempt(1, "\n"); },
         QueryOutcome::kAnswered, 1, 1, true},
        {"answer on the third attempt",
         [](DownloadRig& rig) { rig.logger.AnswerAttempt(3, "OK\n"); }, QueryOutcome::kAnswered, 3,
         3, true},
        {"no answer: six T, five lines, the stop flag", [](DownloadRig&) {},
         QueryOutcome::kNoAnswer, 6, 5, false},
        {"a reply of 1 MB without LF ends by the time limit",
         [](DownloadRig& rig) { rig.logger.AnswerAttempt(1, std::string(1 << 20, 'z'), 10); },
         QueryOutcome::kNoAnswer, 6, 5, false},
        {"bytes that came during the pause before T start the reply",
         [](DownloadRig& rig) { rig.logger.At(rig.clock.TickCount() + 500, "OK\n"); },
         QueryOutcome::kAnswered, 1, 1, true},
        {"EXIT during the pause: T still goes out, then the query ends without a line",
         [](DownloadRig& rig) {
             // The query waits one second before "T", so 500 ms falls in the middle of that pause.
             rig.front.on_pump = [&rig](long) {
                 if (rig.clock.WaitedMs() >= 500) {
                     rig.front.PressExit();
                 }
             };
             rig.logger.AnswerAttempt(1, "OK\n");
         },
         QueryOutcome::kStopped, 1, 0, false},
        {"EXIT during the read ends it at once",
         [](DownloadRig& rig) {
             // With "T" sent at 1000 ms, 3000 ms is two seconds into the read, well before its ten
             // seconds are up.
             rig.front.on_pump = [&rig](long) {
                 if (rig.clock.WaitedMs() >= 3000) {
                     rig.front.PressExit();
                 }
             };
         },
         QueryOutcome::kStopped, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        DownloadRig rig;
        // This handler is what turns PressExit into the stop flag that the download code looks at.
        rig.front.exit_handler = [&rig] { rig.stop = true; };
        c.script(rig);
        EXPECT_EQ(rig.Download().QuerySize(), c.outcome);
        EXPECT_EQ(static_cast<int>(rig.logger.t_ticks.size()), c.t_sent);
        EXPECT_EQ(rig.front.log.size(), c.log_lines);
        EXPECT_EQ(rig.LogLinesEndingWith(" Der skal hentes 32 KB data"), c.log_lines);
        EXPECT_EQ(rig.logger.p_ticks.size(), c.p_sent ? 1u : 0u);
        // In the rows without an answer nobody presses EXIT, so the flag must have been raised by
        // QuerySize itself.
        EXPECT_EQ(rig.stop, c.outcome != QueryOutcome::kAnswered);
        // The expected size is set together with the first log line: 32 KB is 32768 bytes. A query
        // stopped before any line leaves it at 0.
        EXPECT_EQ(rig.expected, c.log_lines > 0 ? 32768 : 0);
    }
}

TEST(QuerySize, NoAnswerSendsSixTAboutElevenSecondsApart) {
    DownloadRig rig;
    const uint32_t start = rig.clock.TickCount();
    rig.Download().QuerySize();
    ASSERT_EQ(rig.logger.t_ticks.size(), 6u);
    // A pause of one second precedes each "T" and up to ten seconds of reading follow it, which
    // gives the 11000 ms between one "T" and the next.
    EXPECT_EQ(rig.logger.t_ticks[0], start + 1000);
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(rig.logger.t_ticks[i] - rig.logger.t_ticks[i - 1], 11000u) << i;
    }
    // The sixth "T" goes out at 1000 + 5 * 11000 = 56000 ms. The query ends within 10 ms of that,
    // so it does not wait for a reply to the sixth.
    EXPECT_NEAR(rig.clock.TickCount() - start, 56000u, 10);
}

TEST(QuerySize, PGoesOutATenthOfASecondAfterTheLfIsTaken) {
    DownloadRig rig;
    // The reply comes 249 ms after "T" and is looked at when the 5 ms wait ends.
    rig.logger.AnswerAttempt(1, "OK\n", 249);
    rig.Download().QuerySize();
    ASSERT_EQ(rig.logger.p_ticks.size(), 1u);
    EXPECT_EQ(rig.logger.p_ticks[0] - rig.logger.t_ticks[0], 250u + 100u);
}

// Every look at the line costs a millisecond, so a long line takes time to read.
TEST(QuerySize, AnLfTakenOnceTheTenSecondsHaveRunOutIsNoAnswer) {
    for (const uint32_t arrives : {9900u, 9990u}) {
        SCOPED_TRACE(arrives);
        DownloadRig rig;
        rig.front.on_pump = [&rig](long) { rig.clock.Advance(1); };
        rig.logger.AnswerAttempt(1, std::string(1000, 'x') + "\n", arrives);
        rig.logger.AnswerAttempt(2, "OK\n");
        rig.Download().QuerySize();
        // A reply that starts at 9900 ms is read to its LF in time, and one "T" is enough. At 9990
        // ms the ten seconds run out during the reading, so the LF does not count and a second "T"
        // is needed.
        EXPECT_EQ(rig.logger.t_ticks.size(), arrives == 9900u ? 1u : 2u);
        // In the late case the one "P" belongs to the second attempt; the LF that came too late
        // must not set off another.
        EXPECT_EQ(rig.logger.p_ticks.size(), 1u);
    }
}

struct StreamCase {
    const char* legend;
    // (ms after "P", bytes). Waits end every 5 ms from the start of the transfer at P + 100,
    // so a piece at P + 199 is taken at P + 200 and the silence is counted from there.
    std::vector<std::pair<uint32_t, size_t>> pieces;
    bool o_sent;
    long steps;
};

// Bytes of every value, NUL, XON and XOFF among them.
std::string StreamBytes(size_t count, size_t offset = 0) {
    std::string bytes;
    // 131 is odd, so 256 bytes in a row take each value once. The offset lets a later piece carry
    // on the pattern of the one before, so that a lost or repeated stretch shows up in the
    // comparison.
    for (size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>((i + offset) * 131 % 256);
    }
    return bytes;
}

TEST(Transfer, StoresTheStreamAndAcknowledgesAsTheRowsSay) {
    // A transfer is complete when fewer than 100 of the expected bytes are missing: 32768 - 99 =
    // 32669 is enough, 32668 is not. More than expected is fine too. In the gap rows the first
    // piece is taken at P + 200, so a piece at 6200 ends a silence of 6000 ms, which is still
    // allowed, while one at 6201 comes too late.
    const StreamCase cases[] = {
        {"no byte at all", {}, false, 0},
        {"32668 bytes are too few", {{200, 32668}}, false, 99},
        {"32669 bytes are enough", {{200, 32669}}, true, 99},
        {"exactly 32768 bytes: the bar reaches 99", {{200, 32768}}, true, 99},
        {"40000 bytes, more than the ring holds at once", {{200, 40000}}, true, 99},
        {"a gap of exactly 6000 ms does not end the transfer",
         {{199, 20000}, {6200, 12768}},
         true,
         99},
        {"a gap of 6001 ms does", {{199, 20000}, {6201, 12768}}, false, 60},
        {"a stream of 50 MB", {{200, 50u << 20}}, true, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        DownloadRig rig;
        rig.expected = 32768;
        rig.logger.AnswerAttempt(1, "OK\n");
        std::string sent;
        for (const auto& [after, count] : c.pieces) {
            const std::string piece = StreamBytes(count, sent.size());
            rig.logger.StreamAfterP(after, piece);
            sent += piece;
        }
        // The query has to come first, because the "P" it sends is what the scripted stream is
        // timed from.
        ASSERT_EQ(rig.Download().QuerySize(), QueryOutcome::kAnswered);
        EXPECT_EQ(rig.TransferAndAcknowledge(rig.dir / "PakData.001"),
                  c.o_sent ? TransferEnd::kComplete : TransferEnd::kIncomplete);
        EXPECT_EQ(rig.acknowledged, c.o_sent);

        const std::string stored = rig.dir.Read("PakData.001");
        // Only the row with the gap of 6001 ms ends before its second piece, leaving the first
        // 20000 bytes. The other rows store everything sent, including the single piece that is
        // too short to be complete.
        const size_t stored_expected = c.o_sent || c.pieces.size() < 2 ? sent.size() : 20000;
        EXPECT_EQ(stored.size(), stored_expected);
        // EXPECT_EQ would print both strings on a mismatch, up to 50 MB of binary data.
        EXPECT_TRUE(stored == sent.substr(0, stored_expected));
        EXPECT_EQ(rig.received, static_cast<int32_t>(stored_expected));
        EXPECT_EQ(rig.logger.o_ticks.size(), c.o_sent ? 1u : 0u);
        EXPECT_EQ(rig.front.steps, c.steps);
        // F8 is the single byte for the Danish letter in Latin-1. The closing line is logged once,
        // whether or not the transfer was complete.
        EXPECT_EQ(rig.LogLinesEndingWith(" Dataoverf\xF8rsel slut"), 1u);
        EXPECT_FALSE(rig.file.IsOpen());
    }
}

TEST(Transfer, TheEndComesJustOverSixSecondsAfterTheLastByteAndOASecondLater) {
    DownloadRig rig;
    rig.expected = 32768;
    rig.logger.AnswerAttempt(1, "OK\n");
    rig.logger.StreamAfterP(199, StreamBytes(32768));
    rig.Download().QuerySize();
    const uint32_t p = rig.logger.p_ticks.at(0);
    rig.TransferAndAcknowledge(rig.dir / "PakData.001");
    ASSERT_EQ(rig.logger.o_ticks.size(), 1u);
    // The stream is taken at P + 200, the silence lasts 6001 ms, then 1 s.
    EXPECT_EQ(rig.logger.o_ticks[0], p + 200 + 6001 + 1000);
}

TEST(Transfer, ExitDuringTheStreamKeepsWhatCameAndSendsNoO) {
    DownloadRig rig;
    rig.expected = 32768;
    rig.front.exit_handler = [&rig] { rig.stop = true; };
    rig.logger.AnswerAttempt(1, "OK\n");
    const std::string sent = StreamBytes(30000);
    for (size_t at = 0; at < sent.size(); at += 1000) {
        // Pieces of 1000 bytes follow each other every 100 ms, so the stream is still running when
        // EXIT comes.
        rig.logger.StreamAfterP(static_cast<uint32_t>(200 + at / 10), sent.substr(at, 1000));
    }
    rig.Download().QuerySize();
    // EXIT is pressed once 5000 bytes are counted as received, so at least that many must be in
    // the file. The rest of the 30000 must not be waited for.
    rig.front.on_pump = [&rig](long) {
        if (rig.received >= 5000) {
            rig.front.PressExit();
        }
    };
    EXPECT_EQ(rig.TransferAndAcknowledge(rig.dir / "PakData.001"), TransferEnd::kStopped);
    const std::string stored = rig.dir.Read("PakData.001");
    EXPECT_GE(stored.size(), 5000u);
    EXPECT_LT(stored.size(), sent.size());
    EXPECT_TRUE(stored == sent.substr(0, stored.size()));
    EXPECT_TRUE(rig.logger.o_ticks.empty());
    EXPECT_EQ(rig.LogLinesEndingWith(" Dataoverf\xF8rsel slut"), 1u);
}

TEST(Transfer, AnEarlierTransferIsKeptAsideAndAFileThatCannotBeMadeRaises) {
    DownloadRig rig;
    rig.expected = 32768;
    rig.dir.Write("PakData.001", std::string(50000, 'x'));
    // The name ending in bak1 is taken, so the earlier transfer has to move to bak2 and neither
    // file may be overwritten.
    rig.dir.Write("PakData.001.bak1", "kept by an earlier run");
    // QuerySize is not run here, so the test sends the "P" that starts the scripted stream itself.
    rig.logger.StreamAfterP(0, "new");
    rig.com.SendText("P");
    rig.TransferAndAcknowledge(rig.dir / "PakData.001");
    EXPECT_EQ(rig.dir.Read("PakData.001"), "new");
    EXPECT_EQ(rig.dir.Read("PakData.001.bak1"), "kept by an earlier run");
    EXPECT_EQ(rig.dir.Read("PakData.001.bak2"), std::string(50000, 'x'));
    EXPECT_EQ(
        rig.LogLinesEndingWith(" Tidligere overf\xF8rsel gemt som " + rig.dir / "PakData.001.bak2"),
        1u);
    // The directory does not exist, so the file can't be created. The error must also leave no
    // file open.
    EXPECT_THROW(rig.Download().Transfer(rig.dir / "missing/PakData.001"), FileError);
    EXPECT_FALSE(rig.file.IsOpen());
}

TEST(Acknowledge, AStopOrTheEndInTheSecondBeforeOLeavesTheDataWithTheLogger) {
    struct Case {
        const char* legend;
        std::function<void(DownloadRig&)> in_the_pause;
    };
    const Case cases[] = {
        {"EXIT", [](DownloadRig& rig) { rig.front.PressExit(); }},
        {"the application ending", [](DownloadRig& rig) { rig.front.terminating = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        DownloadRig rig;
        rig.expected = 32768;
        rig.front.exit_handler = [&rig] { rig.stop = true; };
        rig.logger.AnswerAttempt(1, "OK\n");
        rig.logger.StreamAfterP(200, StreamBytes(40000));
        rig.Download().QuerySize();
        ASSERT_EQ(rig.Download().Transfer(rig.dir / "PakData.001"), TransferEnd::kComplete);
        const uint32_t end = rig.clock.TickCount();
        // The hook is set only after the transfer has ended and acts 900 ms into the one second
        // before "O", the last moments in which "O" can still be held back.
        rig.front.on_pump = [&rig, &c, end](long) {
            if (rig.clock.TickCount() - end >= 900) {
                c.in_the_pause(rig);
            }
        };
        EXPECT_FALSE(rig.Download().Acknowledge());
        EXPECT_TRUE(rig.logger.o_ticks.empty());
        // The file stays complete on disk although the transfer was not acknowledged.
        EXPECT_EQ(rig.dir.Read("PakData.001").size(), 40000u);
    }
}

TEST(Acknowledge, AnOThatTheLineDoesNotTakeIsAWriteError) {
    DownloadRig rig;
    rig.expected = 32768;
    rig.port.write_times_out = true;
    try {
        rig.Download().Acknowledge();
        FAIL() << "no error";
    } catch (const ECommError& e) {
        EXPECT_EQ(e.Code(), ETIMEDOUT);
        // A result of 0 from rfind with start 0 means that the message begins with these words;
        // what follows them is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Write error", 0), 0u) << e.what();
    }
}

TEST(Transfer, ALineThatNeverFallsSilentIsCutAtTheLimitKeptAndNotAcknowledged) {
    DownloadRig rig;
    rig.expected = 32768;
    rig.max_bytes = 100000;
    rig.logger.AnswerAttempt(1, "OK\n");
    const std::string sent = StreamBytes(150000);
    for (size_t at = 0; at < sent.size(); at += 5000) {
        // Pieces of 5000 bytes come 50 ms apart, far below the silence that ends a transfer, so
        // only the limit can stop this one.
        rig.logger.StreamAfterP(static_cast<uint32_t>(200 + at / 100), sent.substr(at, 5000));
    }
    rig.Download().QuerySize();
    try {
        // The error leaves Transfer before the helper gets to Acknowledge, so no "O" is sent. The
        // first 100000 bytes stay in the file, which is closed.
        rig.TransferAndAcknowledge(rig.dir / "PakData.001");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), EFBIG);
        EXPECT_NE(std::string(e.what()).find("100000 bytes without falling silent"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(rig.dir.Read("PakData.001") == sent.substr(0, 100000));
    EXPECT_EQ(rig.received, 100000);
    EXPECT_TRUE(rig.logger.o_ticks.empty());
    EXPECT_FALSE(rig.file.IsOpen());
}

}  // namespace
}  // namespace pelerin
