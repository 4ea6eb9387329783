/*
 * Takes exclusive flock locks for a run and for the directories it works in, and clears away
 * temporary files whose writing process is gone. Each descriptor stays in a local UniqueFd until
 * its lock is won and then moves into a member, so an early return or an exception closes it. A
 * lock lasts as long as its descriptor stays open. The cleanup shares no state with the locks.
 */
#include "platform/RunLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

bool RunLock::TryAcquire(const std::string& path) {
    UniqueFd fd(RetryOnEintr(
        [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666); }));
    // O_NOFOLLOW makes a symbolic link as the last part of the path end up here as an error.
    if (!fd.Valid()) {
        throw FileError(errno, "cannot lock", path);
    }
    // flock belongs to the open file, not the process, so a second call for a path this object
    // already holds also returns false.
    if (RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK) {
            return false;
        }
        throw FileError(errno, "cannot lock", path);
    }
    fd_ = std::move(fd);
    return true;
}

void DirectoryLocks::Acquire(const std::vector<std::string>& dirs,
                             const std::function<void(const std::string&)>& waiting) {
    // Must come first: the new descriptors would conflict with locks still held through the old
    // ones, and the blocking flock below would wait on this very process.
    Release();
    // By real path: one directory named two ways is locked once, and every process takes its
    // locks in the same order.
    std::map<std::string, std::string> by_path;
    for (const std::string& dir : dirs) {
        char real[PATH_MAX];
        if (::realpath(dir.empty() ? "." : dir.c_str(), real) == nullptr) {
            // A directory not there yet holds nothing to guard.
            if (errno == ENOENT) {
                continue;
            }
            throw FileError(errno, "cannot lock", dir);
        }
        // emplace keeps the first entry, so for "data" and "./data" messages use whichever name
        // came first.
        by_path.emplace(real, dir);
    }
    std::vector<UniqueFd> held;
    for (const auto& [real, name] : by_path) {
        const char* path = real.c_str();
        UniqueFd fd(
            RetryOnEintr([path] { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!fd.Valid()) {
            throw FileError(errno, "cannot lock", name);
        }
        if (RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0) {
            if (errno != EWOULDBLOCK) {
                throw FileError(errno, "cannot lock", name);
            }
            waiting(name);
            // Now without LOCK_NB, so this sleeps until the holder lets go, keeping the locks
            // already in `held`.
            if (RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_EX); }) != 0) {
                throw FileError(errno, "cannot lock", name);
            }
        }
        held.push_back(std::move(fd));
    }
    held_ = std::move(held);
}

void RemoveStaleTemporaries(const std::string& dir) {
    DIR* handle = ::opendir(dir.empty() ? "." : dir.c_str());
    if (handle == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(handle)) {
        // ".NAME.tmpPID.N", the name SaveFileAtomically gives its temporary file.
        const std::string name = entry->d_name;
        // In ".a.tmp12.3" the last ".tmp" is at 2, so the process id 12 is read from position 6
        // and the counter 3 after the dot. Searching from the end lets NAME itself contain ".tmp".
        const size_t tmp = name.rfind(".tmp");
        if (name.size() < 2 || name[0] != '.' || tmp == std::string::npos || tmp == 0) {
            continue;
        }
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + tmp + 4, &end, 10);
        if (pid <= 0 || *end != '.' || end[1] == '\0') {
            continue;
        }
        char* counter_end = nullptr;
        std::strtoul(end + 1, &counter_end, 10);
        if (*counter_end != '\0') {
            continue;
        }
        // Signal 0 only asks whether the process exists. Any error but ESRCH, such as EPERM, means
        // it may be alive, and its file stays.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            stale.push_back(name);
        }
    }
    ::closedir(handle);
    const std::string prefix = dir.empty() ? "" : dir + (dir.back() == '/' ? "" : "/");
    for (const std::string& name : stale) {
        const std::string path = prefix + name;
        struct stat st {};
        // lstat does not follow links, so a symbolic link with a matching name is left in place.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ::unlink(path.c_str());
        }
    }
}

}  // namespace pelerin
