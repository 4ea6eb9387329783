// The Prometheus tools the metrics file is checked with: promtool (Debian package prometheus)
// and node_exporter (prometheus-node-exporter), each started as a child of the test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "support/Process.h"

namespace pelerin {

inline bool OnPath(const std::string& program) {
    return RunProcess({"/bin/sh", "-c", "command -v " + program}).exit_code == 0;
}

// Without the program the test is skipped, except in CI, where its absence fails the test.
#define REQUIRE_PROGRAM(program, package)                                                \
    do {                                                                                 \
        if (!::pelerin::OnPath(program)) {                                               \
            const char* ci = std::getenv("CI");                                          \
            if (ci != nullptr && std::string(ci) == "true") {                            \
                FAIL() << program << " is missing (Debian package " << package << ")";   \
            }                                                                            \
            GTEST_SKIP() << program << " is missing (Debian package " << package << ")"; \
        }                                                                                \
    } while (false)

// promtool's verdict on a metrics file: its exit status and what it said.
inline ProcessResult PromtoolCheckMetrics(const std::string& path) {
    return RunProcess({"/bin/sh", "-c", "promtool check metrics < \"$0\" 2>&1", path});
}

// A port on 127.0.0.1 that nothing listens on just now.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// node_exporter with only its textfile collector, reading `dir`, for the life of the object.
class NodeExporter {
  public:
    explicit NodeExporter(const std::string& dir) : port_(FreePort()) {
        ProcessOptions options;
        options.timeout_seconds = 30;
        // Its log goes to standard error; joined to standard output, the test can wait for it.
        child_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec prometheus-node-exporter --collector.disable-defaults "
                                     "--collector.textfile --collector.textfile.directory=\"$0\" "
                                     "--web.listen-address=127.0.0.1:" +
                                         std::to_string(port_) + " 2>&1",
                                     dir},
            options);
        ready_ = child_->WaitForOutput("Listening on", 20);
    }

    bool Ready() const { return ready_; }

    // The body of GET /metrics; empty when the request fails.
    std::string Scrape() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        std::string response;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            if (::write(fd, request.data(), request.size()) ==
                static_cast<ssize_t>(request.size())) {
                char buffer[65536];
                ssize_t got = 0;
                while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
                    response.append(buffer, static_cast<size_t>(got));
                }
            }
        }
        ::close(fd);
        const size_t body = response.find("\r\n\r\n");
        return body == std::string::npos ? "" : response.substr(body + 4);
    }

  private:
    int port_;
    std::unique_ptr<ChildProcess> child_;
    bool ready_ = false;
};

}  // namespace pelerin
