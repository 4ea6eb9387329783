// The logger simulator as a separate process, its pseudo-terminal linked into a test's
// directory.
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace pelerin {

class Simulator {
  public:
    // Starts pelerin-logger with the options; returns once its link "logger" is in `dir`. The
    // `environment` ("NAME=value") may place its clock, as FakedIn does a run's.
    Simulator(const TempDir& dir, std::vector<std::string> options, int timeout_seconds = 120,
              bool as_nobody = false, std::vector<std::string> environment = {})
        : link_(dir / "logger") {
        options.insert(
            options.begin(),
            {std::string(PELERIN_TOOLS_DIR) + "/simulator/pelerin-logger", "--link", link_});
        ProcessOptions process;
        process.cwd = dir.Path();
        process.timeout_seconds = timeout_seconds;
        process.as_nobody = as_nobody;
        process.environment = std::move(environment);
        child_ = std::make_unique<ChildProcess>(options, process);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::is_symlink(link_)) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("the simulator did not come up");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The path the system file names as its device.
    const std::string& Link() const { return link_; }

    // Its exit status, and its log in `err`.
    ProcessResult Wait() { return child_->Wait(); }
    // Ends the session at once, as a logger switched off would.
    void Stop() const { child_->Signal(SIGTERM); }

  private:
    std::string link_;
    std::unique_ptr<ChildProcess> child_;
};

// The events of a simulator log without their times, in order.
inline std::vector<std::string> Events(const std::string& log) {
    std::vector<std::string> events;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) {
            end = log.size();
        }
        const std::string line = log.substr(at, end - at);
        const size_t text = line.find_first_not_of(' ');
        const size_t space = line.find(' ', text == std::string::npos ? 0 : text);
        events.push_back(space == std::string::npos ? line : line.substr(space + 1));
        at = end + 1;
    }
    return events;
}

}  // namespace pelerin
