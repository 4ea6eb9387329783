/*
 * Plays the logger's half of a conversation over a pseudo-terminal master. Run polls for one-byte
 * commands, answers "T" as the settings say, hands "P" to Stream and ends on "O", a broken line or
 * too long a silence. Stream builds all its bytes first, then sends them in pieces cut at the
 * pace, the pause and the hang-up point, while WriteAll copes with a full line. No input is read
 * while a stream runs, so commands sent meanwhile wait for Run.
 */
#include "tools/simulator/LoggerSession.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "tools/simulator/LineReport.h"

namespace pelerin::simulator {

namespace {

long MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void SleepMs(long ms) {
    // The test matters for more than speed: poll takes a negative timeout as no limit and would
    // never return.
    if (ms > 0) {
        ::poll(nullptr, 0, static_cast<int>(ms));
    }
}

}  // namespace

LoggerSession::LoggerSession(int master_fd, int slave_fd, std::string transfer,
                             SessionSettings settings, std::FILE* log)
    : fd_(master_fd),
      slave_fd_(slave_fd),
      transfer_(std::move(transfer)),
      settings_(std::move(settings)),
      log_(log),
      start_ms_(MonotonicMs()) {}

long LoggerSession::ElapsedMs() const {
    return MonotonicMs() - start_ms_;
}

void LoggerSession::Log(const std::string& event) {
    std::fprintf(log_, "%7ld %s\n", ElapsedMs(), event.c_str());
    // Flushed line by line, so the log is complete even when a signal handler leaves through
    // _exit, which does not flush stdio.
    std::fflush(log_);
}

bool LoggerSession::WriteAll(const std::string& bytes) {
    size_t done = 0;
    long blocked_since = MonotonicMs();
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            // Progress restarts the clock, so a slow reader may take any time in total; only an
            // unbroken block longer than quiet_seconds gives up.
            blocked_since = MonotonicMs();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        // The program takes the bytes at its own pace; one that stopped taking them is gone.
        if (MonotonicMs() - blocked_since > settings_.quiet_seconds * 1000L) {
            return false;
        }
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    return true;
}

int LoggerSession::QueuedOnLine() const {
    int queued = 0;
    // A failed query counts as an empty line, so the wait before a hang-up still comes to its end.
    return ::ioctl(slave_fd_, FIONREAD, &queued) == 0 ? queued : 0;
}

bool LoggerSession::Stream() {
    std::string bytes;
    // Line noise before the first record; never a record marker, so no record is lost to it.
    for (size_t i = 0; i < settings_.garbage; ++i) {
        // The multiplier is odd, so the values run through all 256 bytes before they repeat. Index
        // 55 gives 2046, which is 0xFE in its low byte, and index 221 gives 0xFC; both go out as
        // 0x55.
        const auto b = static_cast<uint8_t>(i * 37 + 11);
        bytes += static_cast<char>(b == 0xFC || b == 0xFE ? 0x55 : b);
    }
    bytes += transfer_;
    if (settings_.short_stream && *settings_.short_stream < bytes.size()) {
        // The cut counts the garbage too: 10 stray bytes and a limit of 100 leave 90 bytes of the
        // transfer.
        bytes.resize(*settings_.short_stream);
    }
    const long bytes_per_second = settings_.baud / 10;
    size_t at = 0;
    bool paused = false;
    long paced_from_ms = MonotonicMs();
    size_t paced_from_byte = 0;
    while (at < bytes.size()) {
        if (settings_.hang_up_at && at >= *settings_.hang_up_at) {
            // A hang-up throws away what the line still holds: it waits until all is taken
            // and the line has stayed empty for a while.
            for (int i = 0, empty = 0; i < 500 && empty < 10; ++i) {
                // Ten empty looks in a row, about 100 ms, end the wait; any queued byte starts the
                // count again, and 500 looks, about 5 s, are the most.
                empty = QueuedOnLine() > 0 ? 0 : empty + 1;
                SleepMs(10);
            }
            Log("hang-up after " + std::to_string(at) + " bytes");
            return false;
        }
        if (settings_.pause_at && !paused && at >= *settings_.pause_at) {
            Log("pause of " + std::to_string(settings_.pause_ms) + " ms after " +
                std::to_string(at) + " bytes");
            SleepMs(settings_.pause_ms);
            paused = true;
            // The pace starts afresh here. Otherwise a pause of 2000 ms at 960 bytes a second
            // would earn a burst of 1920 bytes.
            paced_from_ms = MonotonicMs();
            paced_from_byte = at;
        }
        // The piece ends exactly at the next hang-up or pause byte, so the checks at the top of
        // the loop meet it before anything beyond it is sent.
        size_t limit = bytes.size();
        if (settings_.hang_up_at) {
            limit = std::min(limit, *settings_.hang_up_at);
        }
        if (settings_.pause_at && !paused) {
            limit = std::min(limit, *settings_.pause_at);
        }
        if (bytes_per_second > 0) {
            // At 9600 baud, 960 bytes a second, 100 ms after the pace began 96 bytes are due.
            // Counting from the start of the pace keeps rounding from adding up.
            const long due = (MonotonicMs() - paced_from_ms) * bytes_per_second / 1000;
            const size_t allowed = paced_from_byte + static_cast<size_t>(due);
            if (allowed <= at) {
                SleepMs(2);
                continue;
            }
            limit = std::min(limit, allowed);
        }
        const std::string piece = bytes.substr(at, limit - at);
        if (!WriteAll(piece)) {
            Log("the line went away after " + std::to_string(at) + " bytes");
            return false;
        }
        sent_ += piece;
        at = limit;
    }
    Log("stream of " + std::to_string(bytes.size()) + " bytes sent");
    return true;
}

SessionEnd LoggerSession::Run() {
    Log("waiting on the line");
    int attempts = 0;
    bool described = false;
    long last_event = ElapsedMs();
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, 100);
        uint8_t buffer[256];
        const ssize_t n = (p.revents & POLLIN) != 0 ? ::read(fd_, buffer, sizeof buffer) : 0;
        for (ssize_t i = 0; i < n; ++i) {
            last_event = ElapsedMs();
            const uint8_t command = buffer[i];
            if (command == 'T') {
                ++attempts;
                if (!described) {
                    Log("line " + DescribeLine(fd_));
                    described = true;
                }
                // With answer_on at 3 the first two "T" are only logged and the third gets the
                // reply, as does each later one; 0 answers none.
                const bool answer = settings_.answer_on > 0 && attempts >= settings_.answer_on;
                Log("T " + std::to_string(attempts) + (answer ? "" : " unanswered"));
                if (answer && !WriteAll(settings_.reply)) {
                    Log("the line went away");
                    return SessionEnd::kNotAcknowledged;
                }
            } else if (command == 'P') {
                Log("P");
                if (!Stream()) {
                    return SessionEnd::kHungUp;
                }
                // A paced stream can outlast the quiet time, so the silence is counted from its
                // end and not from the "P".
                last_event = ElapsedMs();
            } else if (command == 'O') {
                Log("O");
                return SessionEnd::kAcknowledged;
            } else {
                char text[16];
                std::snprintf(text, sizeof text, "byte %02X", command);
                Log(text);
            }
        }
        // The program under test may be slow to come on a loaded machine: the silence that
        // ends a session is counted once it has spoken.
        const long quiet_ms = attempts > 0 ? settings_.quiet_seconds * 1000L
                                           : std::max(settings_.quiet_seconds * 1000L, 120000L);
        if (ElapsedMs() - last_event > quiet_ms) {
            Log("no word for " + std::to_string(settings_.quiet_seconds) + " s: session over");
            return SessionEnd::kNotAcknowledged;
        }
    }
}

}  // namespace pelerin::simulator
