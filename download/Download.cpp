/*
 * Fetches the logger's data over the serial line into a file. QuerySize sends "T" until a line
 * comes back, then "P"; Transfer stores the stream until the line falls silent; Acknowledge sends
 * "O". The steps share the context: Transfer relies on the ExpectedBytes that QuerySize sets, and
 * StopRequested ends the waiting loops of both.
 */
#include "download/Download.h"

#include <algorithm>
#include <cerrno>

#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

constexpr int kAttempts = 5;
constexpr uint32_t kReplyLimitMs = 10000;
constexpr uint32_t kSilenceMs = 6000;
// A waiting loop sleeps this long at most between looks at the line and the user.
constexpr uint32_t kWaitSliceMs = 5;

// Windows-1252: \xF8 is the letter o with stroke.
const char kTransferEnd[] = " Dataoverf\xF8rsel slut";
const char kEarlierTransferKept[] = " Tidligere overf\xF8rsel gemt som ";

}  // namespace

// Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0 to
// 0x10 is 32 ms. With the deadline already reached it returns at once.
void LoggerDownload::WaitAtMost(uint32_t since, uint32_t deadline_ms) {
    const uint32_t elapsed = context_.Clock.TickCount() - since;
    if (elapsed < deadline_ms) {
        context_.ComUnit.WaitForEvents(std::min(kWaitSliceMs, deadline_ms - elapsed));
    }
}

// Moves a non-empty earlier file to the first free number: with .bak1 and .bak2 taken, by files or
// directories, it becomes .bak3. A failed move throws, so Transfer never gets to Create and the
// old name is not reused.
void LoggerDownload::KeepEarlierTransfer(const std::string& file_name) {
    if (FileSize(file_name) <= 0) {
        return;
    }
    for (int n = 1;; ++n) {
        const std::string kept = file_name + ".bak" + std::to_string(n);
        if (FileExists(kept) || DirectoryExists(kept)) {
            continue;
        }
        if (!MoveFileNoReplace(file_name, kept)) {
            throw FileError(errno, "cannot keep the earlier transfer", file_name);
        }
        context_.FrontEnd.AddLogLine(FormatTime(context_.Clock.Now()) + kEarlierTransferKept +
                                     kept);
        return;
    }
}

QueryOutcome LoggerDownload::QuerySize() {
    TComUnit& com = context_.ComUnit;
    int attempts = 0;
    for (;;) {
        com.ClearBuffer();
        com.Delay(1);
        com.SendText("T");
        // Five replies are waited for, up to 10 seconds each. Giving up sets StopRequested, so
        // whatever checks that flag stops as well.
        if (++attempts > kAttempts) {
            context_.StopRequested = true;
            return QueryOutcome::kNoAnswer;
        }
        bool timed_out = true;
        if (!context_.StopRequested) {
            timed_out = ReadReplyLine(kReplyLimitMs);
        }
        if (context_.StopRequested) {
            return QueryOutcome::kStopped;
        }
        // The size is a constant, not read from the reply, and it is set after a timed-out attempt
        // too.
        context_.ExpectedBytes = kExpectedBytes;
        context_.FrontEnd.AddLogLine(FormatTime(context_.Clock.Now()) + " Der skal hentes " +
                                     std::to_string(context_.ExpectedBytes / 1024) + " KB data");
        if (!timed_out) {
            com.Delay(0.1);
            com.SendText("P");
            com.Delay(0.1);
        }
        if (com.ProcessMessages()) {
            return QueryOutcome::kTerminating;
        }
        if (!timed_out) {
            return QueryOutcome::kAnswered;
        }
    }
}

// Returns true when no line came in time. The limit runs from the call, not from the last byte, so
// a reply that trickles in without a line feed still ends. A stop also reads as a timeout, which
// is why QuerySize tests StopRequested before using the result.
bool LoggerDownload::ReadReplyLine(uint32_t limit_ms) {
    TComUnit& com = context_.ComUnit;
    // The line is collected as the logger sends it and not looked at: any line is the answer.
    std::string reply;
    const uint32_t start = context_.Clock.TickCount();
    for (;;) {
        bool took_lf = false;
        if (com.UnreadCount() > 0) {
            const uint8_t byte = com.GetByte();
            took_lf = byte == '\n';
            if (!took_lf) {
                reply += static_cast<char>(byte);
            }
        }
        bool timed_out = context_.Clock.TickCount() - start >= limit_ms;
        if (com.ProcessMessages()) {
            return timed_out;
        }
        if (context_.StopRequested) {
            timed_out = true;
        }
        if (took_lf || timed_out) {
            return timed_out;
        }
        if (com.UnreadCount() == 0) {
            WaitAtMost(start, limit_ms);
        }
    }
}

TransferEnd LoggerDownload::Transfer(const std::string& file_name) {
    context_.FrontEnd.SetProgressRange(0, 100, 1);
    context_.ReceivedBytes = 0;
    KeepEarlierTransfer(file_name);
    context_.TransferFile.Create(file_name);
    try {
        return ReceiveStream();
    } catch (const ECommError&) {
        // The line failed (a device that went away): keep what came, acknowledge nothing.
        TComUnit& com = context_.ComUnit;
        while (com.UnreadCount() > 0) {
            context_.TransferFile.WriteByte(com.GetByte());
        }
        // A failing sync is swallowed so that the caller gets the line error, not a FileError in
        // its place.
        try {
            context_.TransferFile.Sync();
        } catch (const FileError&) {
        }
        throw;
    }
}

TransferEnd LoggerDownload::ReceiveStream() {
    TComUnit& com = context_.ComUnit;
    IClock& clock = context_.Clock;
    ByteFile& file = context_.TransferFile;
    // With 50000 bytes expected the interval is 500, and the bar steps at each 501st byte until
    // the expected size is reached.
    const int32_t step_interval = context_.ExpectedBytes / 100;
    int32_t since_step = 0;
    bool idle_end = false;
    // Starting the clock here lets a logger that sends nothing at all count as silent too.
    uint32_t last_byte = clock.TickCount();
    for (;;) {
        if (com.ProcessMessages()) {
            // Closed with the rest of the run; nothing is acknowledged.
            return TransferEnd::kTerminating;
        }
        if (com.UnreadCount() > 0) {
            file.WriteByte(com.GetByte());
            ++context_.ReceivedBytes;
            ++since_step;
            if (since_step > step_interval) {
                if (context_.ReceivedBytes < context_.ExpectedBytes) {
                    context_.FrontEnd.StepProgress();
                }
                since_step = 0;
            }
            if (context_.ReceivedBytes >= context_.MaxBytes) {
                break;
            }
            // Silence counts from the byte that emptied the ring; the time of earlier ones
            // is never looked at.
            if (com.UnreadCount() == 0) {
                last_byte = clock.TickCount();
            }
        }
        // Silence is judged only with the ring empty: unread bytes show that the line was active,
        // however long this loop was held up.
        if (com.UnreadCount() == 0) {
            file.Flush();
            idle_end = clock.TickCount() - last_byte > kSilenceMs;
        }
        if (idle_end || context_.StopRequested) {
            break;
        }
        if (com.UnreadCount() == 0) {
            // One millisecond past the limit, because the silence test needs more than 6000 ms and
            // would still fail at exactly 6000.
            WaitAtMost(last_byte, kSilenceMs + 1);
        }
    }

    context_.FrontEnd.AddLogLine(FormatTime(clock.Now()) + kTransferEnd);
    // Once acknowledged the logger may forget what it sent: the bytes go to disk first.
    file.Sync();
    file.Close();
    // Thrown only after the file is synced and closed, so the bytes survive. Transfer's handler
    // catches ECommError alone, so this error passes it by.
    if (context_.ReceivedBytes >= context_.MaxBytes) {
        throw FileError(EFBIG,
                        "the logger sent " + std::to_string(context_.MaxBytes) +
                            " bytes without falling silent; they are kept, the rest was not "
                            "taken and nothing was acknowledged",
                        file.Path());
    }
    // A stop wins over silence noticed in the same pass.
    if (!idle_end || context_.StopRequested) {
        return TransferEnd::kStopped;
    }
    // Fewer than 100 missing bytes still count as complete: of 50000 expected, 49901 is complete
    // and 49900 is not.
    return context_.ReceivedBytes > context_.ExpectedBytes - 100 ? TransferEnd::kComplete
                                                                 : TransferEnd::kIncomplete;
}

// False means that "O" was not sent. ReceiveStream has to have synced and closed the file before
// this is called.
bool LoggerDownload::Acknowledge() {
    TComUnit& com = context_.ComUnit;
    com.Delay(1);
    // A stop in the last second still leaves the data with the logger, for the next run.
    if (com.ProcessMessages() || context_.StopRequested) {
        return false;
    }
    com.SendTextChecked("O");
    return true;
}

}  // namespace pelerin
