// A pseudo-terminal whose slave side stands in for a serial device.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace pelerin {

// Owns the master descriptor and closes it when destroyed. It cannot be copied, since two owners
// would close the same descriptor.
class Pty {
  public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave can be opened only after grantpt and unlockpt have both succeeded, so its path
        // is asked for last.
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        slave_path_ = ::ptsname(master_);
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slave_path_; }
    // May be called repeatedly: the -1 left behind makes a later call, the destructor's included,
    // do nothing.
    void CloseMaster() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

    void Send(const std::string& bytes) const {
        // A partial write counts as a failure as well; nothing is retried.
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("pty write failed");
        }
    }
    // Whatever the slave side sent, until `count` bytes or a second without any.
    std::string Receive(size_t count) const {
        std::string bytes;
        char buffer[512];
        while (bytes.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) {
                break;
            }
            // Reads whatever is there, up to 512 bytes, so the result can be longer than `count`:
            // asking for 1 with 20 waiting returns 20.
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }

  private:
    int master_ = -1;
    std::string slave_path_;
};

}  // namespace pelerin
