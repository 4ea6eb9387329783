// Preloaded into a run (LD_PRELOAD) to record the calls that change files under one directory:
// opens, writes, truncations, flushes, renames, links, removals, new directories. A power cut
// loses what these calls did unless a flush made it durable; the record lets the tests build
// every disk such a cut could leave. Short writes to a terminal or a pipe are recorded too,
// so a test knows when the run told the logger "O".
//
//   PELERIN_POWERCUT_LOG   the record, appended to
//   PELERIN_POWERCUT_ROOT  the directory whose files count, an absolute path
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "CallRecord.h"

namespace {

using pelerin::powercut::CallHeader;
using pelerin::powercut::CallKind;

// The mutex guards `files` and keeps the record in the order the calls took effect. A `log` of -1
// means nothing is recorded, and the wrappers just pass calls on.
struct State {
    std::mutex mutex;
    int log = -1;
    std::string root;
    std::unordered_map<int, std::string> files;  // open descriptors under the root
};

// Built at the first wrapped call, whichever thread makes it, and never deleted, so that calls
// made while the process is exiting still find it.
State& TheState() {
    static State* state = [] {
        auto* made = new State;
        const char* log = std::getenv("PELERIN_POWERCUT_LOG");
        const char* root = std::getenv("PELERIN_POWERCUT_ROOT");
        // Both variables are needed; with one missing, `log` stays -1 and the run goes on
        // unrecorded.
        if (log != nullptr && root != nullptr) {
            made->root = root;
            // A direct system call, because open would lead back into this library while the state
            // is still being built. O_APPEND lets several processes of one run add to the same
            // record, and O_CLOEXEC keeps the descriptor out of programs the run starts.
            made->log = static_cast<int>(::syscall(
                SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        }
        return made;
    }();
    return *state;
}

// RTLD_NEXT finds the definition that comes after this library in the search order, normally the C
// library's. Looking the name up in the default order could return the wrapper itself, which would
// then call itself. The unnamed argument only supplies the function's type.
template <typename F>
F Next(F, const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// One record in one write, so that the record stays whole however the run ends.
void Record(State& state, CallKind kind, int fd, int64_t value, const std::string& first,
            const void* second, size_t second_size) {
    // The caller must hold the lock. The layout is the one ReadCalls expects: header, then
    // `first`, then `second`, with no padding or separator.
    if (state.log < 0) {
        return;
    }
    CallHeader header{};
    header.kind = static_cast<uint32_t>(kind);
    header.fd = fd;
    header.value = value;
    header.first_size = static_cast<uint32_t>(first.size());
    header.second_size = static_cast<uint32_t>(second_size);
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes += first;
    bytes.append(static_cast<const char*>(second), second_size);
    size_t done = 0;
    while (done < bytes.size()) {
        // This goes round the `write` defined below, which would wait for the mutex this thread
        // already holds. A short write is continued from `done`; an error ends the attempt, and
        // the run itself is not told.
        const long n = ::syscall(SYS_write, state.log, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// The path as seen from the root ("" for the root itself), or no value outside it.
bool UnderRoot(const State& state, int dirfd, const char* path, std::string& relative) {
    if (state.log < 0 || path == nullptr) {
        return false;
    }
    std::string full;
    // A relative path starts at the working directory or at the directory behind `dirfd`, which
    // /proc names. An absolute path ignores `dirfd`, as the system calls do.
    if (path[0] != '/') {
        char base[PATH_MAX];
        if (dirfd == AT_FDCWD) {
            if (::getcwd(base, sizeof base) == nullptr) {
                return false;
            }
        } else {
            const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
            // One byte is left free because readlink does not end what it writes with a zero.
            const ssize_t n = ::readlink(link.c_str(), base, sizeof base - 1);
            if (n <= 0) {
                return false;
            }
            base[n] = '\0';
        }
        full = std::string(base) + "/";
    }
    full += path;
    // Lexically: "." and ".." and doubled slashes.
    std::string normal;
    size_t at = 0;
    while (at <= full.size()) {
        size_t end = full.find('/', at);
        if (end == std::string::npos) {
            end = full.size();
        }
        const std::string part = full.substr(at, end - at);
        // Each ".." takes off the last part kept, and at the top it changes nothing.
        // "/r/a/../b//c" becomes "/r/b/c". As no name is looked up on the disk, this also works
        // for a path the call has just removed.
        if (part == "..") {
            const size_t slash = normal.find_last_of('/');
            normal.resize(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            normal += "/" + part;
        }
        at = end + 1;
    }
    // Compared as text, so the root must have the same form as `normal`: absolute, with no
    // trailing slash and no "." or ".." in it. RecordRun passes a canonical path.
    if (normal == state.root) {
        relative.clear();
        return true;
    }
    // The slash is part of the comparison, or with the root "/t/run" a file in "/t/run2" would
    // count as inside.
    if (normal.compare(0, state.root.size() + 1, state.root + "/") == 0) {
        relative = normal.substr(state.root.size() + 1);
        return true;
    }
    return false;
}

int OpenAt(int dirfd, const char* path, int flags, mode_t mode, const char* name) {
    using Real = int (*)(int, const char*, int, ...);
    static const Real real = Next(Real{}, name);
    State& state = TheState();
    // Taken before the real call and held until it is recorded. Otherwise another thread could
    // close the new descriptor, or write through it, before `files` knows it.
    std::lock_guard<std::mutex> lock(state.mutex);
    const int fd = real(dirfd, path, flags, mode);
    std::string relative;
    struct stat st {};
    // A device named in the directory, the logger's line among them, is no file on the disk.
    if (fd >= 0 && UnderRoot(state, dirfd, path, relative) && ::fstat(fd, &st) == 0 &&
        (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        // From here on, writes, truncations and flushes are recognised by the descriptor alone.
        // The flags go into the record because the replay needs O_TRUNC to see that an existing
        // file was emptied.
        state.files[fd] = relative;
        Record(state, CallKind::kOpen, fd, flags, relative, nullptr, 0);
    }
    return fd;
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// `n` is what the real call returned, so a short write is recorded only as far as it got, and a
// failed or empty one not at all. The caller holds the lock.
void RecordWrite(int fd, const void* data, ssize_t n, int64_t offset) {
    State& state = TheState();
    if (n <= 0) {
        return;
    }
    const auto file = state.files.find(fd);
    if (file != state.files.end()) {
        Record(state, CallKind::kWrite, fd, offset, "", data, static_cast<size_t>(n));
        return;
    }
    struct stat st {};
    // Standard input, output and error are left out by fd > 2, and longer output by the limit of
    // 16 bytes. The offset recorded for these is 0, as a pipe or a terminal has none.
    if (state.log >= 0 && n <= 16 && fd > 2 && ::fstat(fd, &st) == 0 &&
        (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        Record(state, CallKind::kOutside, fd, 0, "", data, static_cast<size_t>(n));
    }
}

// Each calls `call` under the lock and records what it did when it succeeded on a file under
// the root.
template <typename F>
int OnDescriptor(CallKind kind, int fd, int64_t value, F call) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const int result = call();
    if (result == 0 && state.files.count(fd) != 0) {
        Record(state, kind, fd, value, "", nullptr, 0);
    }
    return result;
}

// The offset comes from the caller, since a positioned write leaves the file position where it was
// and nothing could be worked out from it afterwards.
template <typename F>
ssize_t OnPositionedWrite(int fd, const void* data, int64_t offset, F call) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const ssize_t n = call();
    if (state.files.count(fd) != 0) {
        RecordWrite(fd, data, n, offset);
    }
    return n;
}

// For calls that name a file by path; the record holds -1 as the descriptor. The path is resolved
// after the call, so only a change that happened is looked at.
template <typename F>
int OnPath(CallKind kind, int dirfd, const char* path, F call) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const int result = call();
    std::string relative;
    if (result == 0 && UnderRoot(state, dirfd, path, relative)) {
        Record(state, kind, -1, 0, relative, nullptr, 0);
    }
    return result;
}

// Both names have to lie under the root, as the replay looks both up on the same disk. The new
// name travels in the part of the record that holds a write's bytes.
template <typename F>
int OnTwoPaths(CallKind kind, int from_dir, const char* from, int to_dir, const char* to, F call) {
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const int result = call();
    std::string old_name;
    std::string new_name;
    if (result == 0 && UnderRoot(state, from_dir, from, old_name) &&
        UnderRoot(state, to_dir, to, new_name)) {
        Record(state, kind, -1, 0, old_name, new_name.data(), new_name.size());
    }
    return result;
}

}  // namespace

extern "C" {

// Sent through openat with AT_FDCWD, which means the same as a plain open, so that one function
// does the recording for every way of opening.
int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(AT_FDCWD, path, flags, mode, "openat");
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(AT_FDCWD, path, flags, mode, "openat64");
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(dirfd, path, flags, mode, "openat");
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(dirfd, path, flags, mode, "openat64");
}

// These flags are what creat stands for; writing them out puts O_TRUNC into the record, where the
// replay looks for it.
int creat(const char* path, mode_t mode) {
    return OpenAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode, "openat");
}

ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = Next(&write, "write");
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const ssize_t n = real(fd, data, size);
    if (n > 0 && state.files.count(fd) != 0) {
        // The start is worked out backwards from the position after the write: at 150 after 50
        // bytes, it was 100. This also holds for a file opened with O_APPEND, where the position
        // before the write need not be where the bytes went. The lock keeps other threads' writes
        // from moving the position in between.
        RecordWrite(fd, data, n, ::lseek(fd, 0, SEEK_CUR) - n);
    } else {
        // Not a file under the root, or nothing was written. RecordWrite decides whether it is a
        // short message to a terminal or a pipe.
        RecordWrite(fd, data, n, 0);
    }
    return n;
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
    static const auto real = Next(&writev, "writev");
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const ssize_t n = real(fd, pieces, count);
    if (n > 0 && state.files.count(fd) != 0) {
        std::string bytes;
        // Joins the pieces until they cover what was written, then cuts off the excess: pieces of
        // 10 and 20 bytes with 15 written are joined to 30 and cut to 15.
        for (int i = 0; i < count && bytes.size() < static_cast<size_t>(n); ++i) {
            bytes.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
        }
        bytes.resize(static_cast<size_t>(n));
        RecordWrite(fd, bytes.data(), n, ::lseek(fd, 0, SEEK_CUR) - n);
    }
    return n;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static const auto real = Next(&pwrite, "pwrite");
    return OnPositionedWrite(fd, data, offset, [&] { return real(fd, data, size, offset); });
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static const auto real = Next(&pwrite64, "pwrite64");
    return OnPositionedWrite(fd, data, offset, [&] { return real(fd, data, size, offset); });
}

// The new length goes into the record as the value, and the replay cuts the file or extends it
// with zeros to that length.
int ftruncate(int fd, off_t length) {
    static const auto real = Next(&ftruncate, "ftruncate");
    return OnDescriptor(CallKind::kTruncate, fd, length, [&] { return real(fd, length); });
}

int ftruncate64(int fd, off64_t length) {
    static const auto real = Next(&ftruncate64, "ftruncate64");
    return OnDescriptor(CallKind::kTruncate, fd, length, [&] { return real(fd, length); });
}

int fsync(int fd) {
    static const auto real = Next(&fsync, "fsync");
    return OnDescriptor(CallKind::kSync, fd, 0, [&] { return real(fd); });
}

// Recorded as the same kind as fsync, so the replay makes no difference between the two.
int fdatasync(int fd) {
    static const auto real = Next(&fdatasync, "fdatasync");
    return OnDescriptor(CallKind::kSync, fd, 0, [&] { return real(fd); });
}

int close(int fd) {
    static const auto real = Next(&close, "close");
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Forgotten before the real close, after which the system may give the same number to another
    // file. A descriptor that was never under the root leaves no record.
    if (state.files.erase(fd) != 0) {
        Record(state, CallKind::kClose, fd, 0, "", nullptr, 0);
    }
    return real(fd);
}

int rename(const char* from, const char* to) {
    static const auto real = Next(&rename, "rename");
    return OnTwoPaths(CallKind::kRename, AT_FDCWD, from, AT_FDCWD, to,
                      [&] { return real(from, to); });
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static const auto real = Next(&renameat, "renameat");
    return OnTwoPaths(CallKind::kRename, from_dir, from, to_dir, to,
                      [&] { return real(from_dir, from, to_dir, to); });
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    static const auto real = Next(&renameat2, "renameat2");
    return OnTwoPaths(CallKind::kRename, from_dir, from, to_dir, to,
                      [&] { return real(from_dir, from, to_dir, to, flags); });
}

int link(const char* from, const char* to) {
    static const auto real = Next(&link, "link");
    return OnTwoPaths(CallKind::kLink, AT_FDCWD, from, AT_FDCWD, to,
                      [&] { return real(from, to); });
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    static const auto real = Next(&linkat, "linkat");
    return OnTwoPaths(CallKind::kLink, from_dir, from, to_dir, to,
                      [&] { return real(from_dir, from, to_dir, to, flags); });
}

int unlink(const char* path) {
    static const auto real = Next(&unlink, "unlink");
    return OnPath(CallKind::kUnlink, AT_FDCWD, path, [&] { return real(path); });
}

int unlinkat(int dirfd, const char* path, int flags) {
    static const auto real = Next(&unlinkat, "unlinkat");
    // One function removes both files and directories, and only the flag tells which. The replay
    // treats the two alike: the name goes from its directory.
    const CallKind kind = (flags & AT_REMOVEDIR) != 0 ? CallKind::kRmdir : CallKind::kUnlink;
    return OnPath(kind, dirfd, path, [&] { return real(dirfd, path, flags); });
}

// The mode is passed on but not recorded, as the model of the disk keeps no permissions.
int mkdir(const char* path, mode_t mode) {
    static const auto real = Next(&mkdir, "mkdir");
    return OnPath(CallKind::kMkdir, AT_FDCWD, path, [&] { return real(path, mode); });
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
    static const auto real = Next(&mkdirat, "mkdirat");
    return OnPath(CallKind::kMkdir, dirfd, path, [&] { return real(dirfd, path, mode); });
}

int rmdir(const char* path) {
    static const auto real = Next(&rmdir, "rmdir");
    return OnPath(CallKind::kRmdir, AT_FDCWD, path, [&] { return real(path); });
}

}  // extern "C"
