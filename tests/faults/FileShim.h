// Runs of the program with the file shim preloaded (FileShim.cpp): a file system without hard
// links, and a run killed or held at a chosen rename. The sanitizers' runtimes must come first
// among a program's libraries, which a preloaded one would not: the plain build runs these.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace pelerin {

#ifdef PELERIN_FILE_SHIM
#define SKIP_WITHOUT_FILE_SHIM() \
    do {                         \
    } while (false)
#else
#define SKIP_WITHOUT_FILE_SHIM() \
    GTEST_SKIP() << "the file shim is preloaded into the plain build's runs only"
#endif

// A run in `dir` with the shim and its `settings` ("PELERIN_SHIM_NO_LINKS=1" ...).
inline ProcessOptions Shimmed(const TempDir& dir, const std::vector<std::string>& settings) {
    ProcessOptions options = In(dir);
#ifdef PELERIN_FILE_SHIM
    options.environment.push_back(std::string("LD_PRELOAD=") + PELERIN_FILE_SHIM);
#endif
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    return options;
}

inline const char kNoLinks[] = "PELERIN_SHIM_NO_LINKS=1";

// Killed just before the first rename to a file named `name`.
inline std::vector<std::string> KilledAt(const std::string& name) {
    return {"PELERIN_SHIM_AT=" + name, "PELERIN_SHIM_DO=kill"};
}

// A run held just before the first rename to a file named `name`, until it is released.
class HeldAt {
  public:
    explicit HeldAt(const std::string& name) : name_(name) {
        ::mkfifo((fifos_ / "held").c_str(), 0600);
        ::mkfifo((fifos_ / "go").c_str(), 0600);
        held_ = ::open((fifos_ / "held").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~HeldAt() {
        Release();
        ::close(held_);
    }
    HeldAt(const HeldAt&) = delete;
    HeldAt& operator=(const HeldAt&) = delete;

    std::vector<std::string> Settings() const {
        return {"PELERIN_SHIM_AT=" + name_, "PELERIN_SHIM_DO=hold",
                "PELERIN_SHIM_HELD=" + fifos_ / "held", "PELERIN_SHIM_GO=" + fifos_ / "go"};
    }
    // Blocks until the run is held; false when it is not within a minute.
    bool Reached() const {
        pollfd wait{held_, POLLIN, 0};
        return ::poll(&wait, 1, 60 * 1000) == 1;
    }
    // The run goes on; nothing happens when it is not held.
    void Release() const {
        const int go = ::open((fifos_ / "go").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (go >= 0) {
            const char byte = 'g';
            (void)!::write(go, &byte, 1);
            ::close(go);
        }
    }

  private:
    std::string name_;
    TempDir fifos_;
    int held_ = -1;
};

}  // namespace pelerin
