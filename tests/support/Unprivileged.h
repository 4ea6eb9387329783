// Parts of a test run as an operator would run them, not as root: CI runs as root, and to
// root a read-only file is no obstacle, so a test of one proves nothing there.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelerin {

// Lets every user into the directories below `root` (itself included) and write its files,
// so that a run as "nobody" works there.
inline void OpenToEveryone(const std::string& root) {
    namespace fs = std::filesystem;
    fs::permissions(root, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        fs::permissions(entry.path(), entry.is_directory()
                                          ? fs::perms::all
                                          : fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::group_write |
                                                fs::perms::others_read | fs::perms::others_write);
    }
}

// Gives `root` and everything below it to nobody, user and group, when the test runs as root:
// the directory of a collector that runs as nobody.
inline void GiveToNobody(const std::string& root) {
    if (::geteuid() != 0) {
        return;
    }
    namespace fs = std::filesystem;
    std::vector<std::string> paths = {root};
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        paths.push_back(entry.path().string());
    }
    for (const std::string& path : paths) {
        if (::lchown(path.c_str(), 65534, 65534) != 0) {
            throw std::runtime_error("cannot give " + path + " to nobody");
        }
    }
}

// Runs `body` in a child process, as "nobody" when the test runs as root; true when it ended
// without an exception.
inline bool AsUnprivileged(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(126);
        }
        try {
            body();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace pelerin
