// One conversation of the logger simulator with the program on the other side of a
// pseudo-terminal: "T" and the reply line, "P" and the stream, then waiting for "O".
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace pelerin::simulator {

struct SessionSettings {
    std::string reply = "PELERIN-LOGGER 1.0\r\n";
    int baud = 0;       // bytes paced at this line rate; 0: as fast as they are taken
    int answer_on = 1;  // attempts before this one get no reply; 0: none ever does
    std::optional<size_t> short_stream;  // only this many bytes of the transfer go out
    std::optional<size_t> pause_at;      // a pause of pause_ms before this byte
    int pause_ms = 0;
    std::optional<size_t> hang_up_at;  // the line goes away before this byte
    size_t garbage = 0;                // stray bytes before the first record
    int quiet_seconds = 30;            // the session ends after this long without a word
};

enum class SessionEnd { kAcknowledged, kNotAcknowledged, kHungUp };

class LoggerSession {
  public:
    // Talks over the master `fd` (non-blocking) and logs every event, with its time, to `log`.
    // Through `slave_fd`, its own end of the line, it sees what the program has not yet taken.
    LoggerSession(int master_fd, int slave_fd, std::string transfer, SessionSettings settings,
                  std::FILE* log);

    SessionEnd Run();
    // The bytes that went out after "P", garbage included.
    const std::string& Sent() const { return sent_; }

  private:
    void Log(const std::string& event);
    long ElapsedMs() const;
    // False when the line went away or stayed blocked for the quiet time.
    bool WriteAll(const std::string& bytes);
    // Streams the transfer; false when the line was hung up on purpose or went away.
    bool Stream();
    // Bytes sent and not yet taken by the program.
    int QueuedOnLine() const;

    int fd_;
    int slave_fd_;
    std::string transfer_;
    SessionSettings settings_;
    std::FILE* log_;
    std::string sent_;
    long start_ms_;
};

}  // namespace pelerin::simulator
