// Runs the program under test as a separate process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pelerin {

struct ProcessResult {
    int exit_code = -1;  // 128 + signal when killed by a signal
    std::string out;
    std::string err;
};

// The user `as_monitor` runs as; it needs no entry in /etc/passwd.
constexpr uid_t kMonitorUid = 65533;

struct ProcessOptions {
    std::string cwd = ".";
    // Drop root to the "nobody" user, so file permissions apply as to an operator.
    bool as_nobody = false;
    // Or to a second unprivileged user (kMonitorUid) in nobody's group: a monitoring user in the
    // group of a collector that runs as nobody.
    bool as_monitor = false;
    int timeout_seconds = 60;
    // "NAME=value" settings added to the child's environment.
    std::vector<std::string> environment;
    // The largest file the child may write, in bytes (0: no limit); a write past it fails
    // with EFBIG instead of killing the child.
    long file_size_limit = 0;
};

class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Signal(int signal_number) const;
    ProcessResult Wait();
    // Blocks until the child's standard output holds `text`; false when it does not within
    // `seconds`.
    bool WaitForOutput(const std::string& text, int seconds) const;

  private:
    pid_t pid_ = -1;
    std::string out_path_;
    std::string err_path_;
    int timeout_seconds_;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace pelerin
