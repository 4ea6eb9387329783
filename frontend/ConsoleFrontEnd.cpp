/*
 * Writes the run's output to two streams and turns stop signals into requests that the run picks
 * up when it pumps. The signal handler only counts the signal and writes a byte to a pipe, whose
 * read end wakes a waiting loop. PumpMessages later compares that count with the signals already
 * handled and acts on the difference in ordinary code. The progress bar occupies the current
 * terminal line, so every other output clears it first, and the next progress call draws it again.
 */
#include "frontend/ConsoleFrontEnd.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "text/Cp1252.h"

namespace pelerin {

namespace {

// The signal handler may touch only these.
std::atomic<unsigned> g_signal_count{0};
int g_wake_write_fd = -1;

extern "C" void OnStopSignal(int) {
    // The write may change errno while the interrupted code is about to read its own.
    const int saved = errno;
    g_signal_count.fetch_add(1, std::memory_order_relaxed);
    // The write end is non-blocking, so a full pipe drops the byte instead of hanging the handler;
    // the pipe is then readable anyway and the count is already raised.
    if (g_wake_write_fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wake_write_fd, &byte, 1);
    }
    errno = saved;
}

// "\r\n" and a lone "\r" both become one "\n": "a\r\nb\rc" gives "a\nb\nc".
std::string WithNewlines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                continue;
            }
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(std::FILE* out, std::FILE* err)
    : out_(out), err_(err), err_is_terminal_(::isatty(::fileno(err)) == 1) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_.Reset(fds[0]);
        g_wake_write_fd = fds[1];
    }
    // signals_seen_ starts at 0 in each new object, so the shared count must as well.
    g_signal_count.store(0);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Slow reads and writes cut short by a signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A dropped ssh session is a request to stop, not a kill in the middle of the filing.
    ::sigaction(SIGHUP, &action, nullptr);
    // A reader of the run log that went away (a pipe into head) must not stop the filing:
    // writes to it fail quietly instead.
    ::signal(SIGPIPE, SIG_IGN);
}

ConsoleFrontEnd::~ConsoleFrontEnd() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    ClearProgress();
    // Closed only after the handlers are gone, so no signal can write to a closed or reused
    // descriptor.
    if (g_wake_write_fd >= 0) {
        ::close(g_wake_write_fd);
        g_wake_write_fd = -1;
    }
}

void ConsoleFrontEnd::AddLogLine(const std::string& text) {
    ClearProgress();
    std::fputs(MixedToUtf8(text).c_str(), out_);
    std::fputc('\n', out_);
    // Output to a pipe or file is otherwise held back until a buffer fills.
    std::fflush(out_);
}

void ConsoleFrontEnd::SetProgressRange(int min, int max, int step) {
    progress_.SetRange(min, max, step);
    DrawProgress();
}

void ConsoleFrontEnd::StepProgress() {
    progress_.Step();
    DrawProgress();
}

void ConsoleFrontEnd::SetProgressPosition(int position) {
    progress_.SetPosition(position);
    DrawProgress();
}

void ConsoleFrontEnd::DrawProgress() {
    if (!err_is_terminal_) {
        return;
    }
    const int span = progress_.Max() - progress_.Min();
    // An empty range shows 0 and avoids a division by zero. Position 8192 in 0 to 32768 gives 25,
    // which fills 10 of the 40 places.
    const int percent = span <= 0 ? 0 : (progress_.Position() - progress_.Min()) * 100 / span;
    // Redraws only when the percentage changes or the bar was cleared, so frequent progress calls
    // cost little terminal output.
    if (bar_drawn_ && percent == drawn_percent_) {
        return;
    }
    const int filled = percent * 40 / 100;
    std::string bar = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(40 - filled), ' ') + "] " +
                      std::to_string(percent) + "%";
    std::fputs(bar.c_str(), err_);
    std::fflush(err_);
    bar_drawn_ = true;
    drawn_percent_ = percent;
}

void ConsoleFrontEnd::ClearProgress() {
    if (bar_drawn_) {
        // Back to the first column, then erase to the end of the line. bar_drawn_ is only set on a
        // terminal, so these codes never reach a log file.
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
        bar_drawn_ = false;
    }
}

void ConsoleFrontEnd::SetWarning(const std::string& text) {
    if (text.empty()) {
        return;
    }
    ClearProgress();
    const std::string shown = MixedToUtf8(text);
    if (err_is_terminal_) {
        std::fprintf(err_, "\033[1;31m%s\033[0m\n", shown.c_str());
    } else {
        std::fprintf(err_, "%s\n", shown.c_str());
    }
    std::fflush(err_);
}

void ConsoleFrontEnd::ShowMessage(BoxKind kind, const std::string& caption,
                                  const std::string& text) {
    ClearProgress();
    const std::string body = MixedToUtf8(WithNewlines(text));
    if (kind == BoxKind::Plain || caption.empty()) {
        std::fprintf(err_, "%s\n", body.c_str());
    } else {
        std::fprintf(err_, "%s: %s\n", MixedToUtf8(caption).c_str(), body.c_str());
    }
    std::fflush(err_);
}

void ConsoleFrontEnd::ShowContext(const std::string& text) {
    ClearProgress();
    std::fprintf(err_, "  %s\n", MixedToUtf8(text).c_str());
    std::fflush(err_);
}

void ConsoleFrontEnd::AddNotice(const std::string& text) {
    ClearProgress();
    std::fprintf(err_, "%s\n", MixedToUtf8(text).c_str());
    std::fflush(err_);
}

bool ConsoleFrontEnd::PumpMessages() {
    const unsigned count = g_signal_count.load(std::memory_order_relaxed);
    if (count != signals_seen_) {
        char drain[64];
        // Reads until the pipe is empty, as a leftover byte would make each later wait return at
        // once.
        while (wake_read_.Valid() && ::read(wake_read_.Get(), drain, sizeof drain) > 0) {
        }
        // Signals are taken one by one: if two arrive between calls, the first runs the exit
        // handler and the second ends the application, both in this call.
        while (signals_seen_ < count) {
            ++signals_seen_;
            if (signals_seen_ == 1) {
                if (on_exit_) {
                    on_exit_();
                }
            } else {
                terminating_ = true;
            }
        }
    }
    return terminating_;
}

}  // namespace pelerin
