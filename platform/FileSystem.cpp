/*
 * Wraps the system's file calls, with the care needed to keep files whole through a crash. A save
 * writes a hidden temporary file beside the target, flushes it, renames it into place and then
 * flushes the directory; that order is what makes the result old or new and nothing between. The
 * internal helpers return an errno value, which the public functions turn into a FileError naming
 * the caller's path. FaultPoint is called ahead of the writes, flushes, renames and removals so
 * that a test build can stop there.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/Errors.h"
#include "platform/FaultPoint.h"
#include "platform/Prefault.h"
#include "platform/UniqueFd.h"

namespace pelerin {

namespace {

// Each returns 0 or the errno of the step that failed.
int WriteAll(int fd, const std::vector<std::string_view>& pieces) {
    FaultPoint();
    for (const std::string_view bytes : pieces) {
        size_t done = 0;
        // write may take fewer bytes than it was offered: if 6 of 10 go out, the next call starts
        // at byte 6. An empty piece makes no call at all.
        while (done < bytes.size()) {
            const ssize_t n =
                RetryOnEintr([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
            if (n < 0) {
                return errno;
            }
            done += static_cast<size_t>(n);
        }
    }
    return 0;
}

// When fsync fails, the descriptor stays with `fd` for the caller to clean up; otherwise it is
// released first, so that it is not closed a second time.
int SyncAndClose(UniqueFd& fd) {
    FaultPoint();
    if (::fsync(fd.Get()) != 0) {
        return errno;
    }
    // A failed close can report a write the kernel could not complete.
    return ::close(fd.Release()) != 0 ? errno : 0;
}

int SyncDirectory(const std::string& dir) {
    FaultPoint();
    UniqueFd fd(
        RetryOnEintr([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd.Valid()) {
        return errno;
    }
    // EINVAL is how fsync answers for something that cannot be synchronised, and it is taken as
    // done here, so that saving still works on such file systems.
    return ::fsync(fd.Get()) != 0 && errno != EINVAL ? errno : 0;
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a dangling link counts as missing here, while EntryExists reports it
    // as present.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int FileReadError(const std::string& path) {
    const auto refusal = [](int code) {
        return code == ENOTDIR ? ENOENT : code == EPERM ? EACCES : code;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return refusal(errno);
    }
    // The type is judged before the open, so that a device or pipe found here is not opened merely
    // to ask.
    if (!S_ISREG(st.st_mode)) {
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    // The file's own mode and its access lists, as the kernel judges them for this process.
    const UniqueFd fd(RetryOnEintr(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    return fd.Valid() ? 0 : refusal(errno);
}

std::string FileReadErrorWords(int code) {
    switch (code) {
        case ENOENT:
            return "no such file";
        case EACCES:
            return "permission denied";
        case EISDIR:
            return "not a file but a directory";
        case EINVAL:
            return "not a regular file";
        default:
            return std::strerror(code);
    }
}

bool MayWrite(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

bool LockedByAnotherProcess(const std::string& path) {
    const UniqueFd fd(RetryOnEintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.Valid()) {
        throw FileError(errno, "cannot look at the locks of", path);
    }
    // Zeroed start and length with SEEK_SET cover the file from its first byte to its end, however
    // far it grows. A write lock is asked about because it conflicts with read locks as well as
    // write locks.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd.Get(), F_GETLK, &lock) != 0) {
        throw FileError(errno, "cannot look at the locks of", path);
    }
    // F_GETLK sets no lock: it overwrites `lock` with one that stands in the way, or changes the
    // type to F_UNLCK when there is none.
    return lock.l_type != F_UNLCK;
}

long long FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) ? st.st_size : -1;
}

// The text before the last slash, whatever follows it: "/srv/data/a.txt" gives "/srv/data", and so
// does "/srv/data/".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> PathComponents(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        // Leading, doubled and trailing slashes give empty parts, which are skipped.
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EntryExists(const std::string& path, const char* what) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        return true;
    }
    // Only ENOENT proves the name free. Any other refusal, such as a parent that is not a
    // directory, is thrown instead of being read as absence.
    if (errno == ENOENT) {
        return false;
    }
    throw FileError(errno, what, path);
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : ".";
}

// Also false when the directory exists already, which is why ForceDirectories looks again after a
// failure. The umask narrows the mode.
bool CreateDir(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) {
        throw FileError(ENOENT, "cannot create directory", path);
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    // No name this long can be made or used; walking it level by level would take long.
    if (trimmed.size() >= PATH_MAX) {
        return false;
    }
    if (DirectoryExists(trimmed)) {
        return true;
    }
    // Level by level from the top: each missing one is made once its parent is there.
    for (size_t slash = trimmed.find('/', 1);; slash = trimmed.find('/', slash + 1)) {
        // For "/srv/a/b" the levels are "/srv", "/srv/a" and, when no slash is left, the whole
        // path. The search starts at index 1 so that the root does not become an empty level.
        const std::string level = trimmed.substr(0, slash);
        // Making comes before looking, so a level that exists already, or that another process
        // makes at the same moment, still counts as there.
        if (!CreateDir(level) && !DirectoryExists(level)) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

std::vector<std::string> FindFiles(const std::string& pattern) {
    const size_t slash = pattern.find_last_of('/');
    const std::string prefix = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    const std::string dir = prefix.empty() ? "." : prefix;
    const std::string name_pattern =
        slash == std::string::npos ? pattern : pattern.substr(slash + 1);

    std::vector<std::string> found;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) {
        // A directory that cannot be opened gives an empty list whatever the reason, unlike
        // ListRegularFiles, which throws unless it is missing.
        return found;
    }
    while (const dirent* entry = ::readdir(handle)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') {
            continue;
        }
        if (::fnmatch(name_pattern.c_str(), name.c_str(), 0) != 0) {
            continue;
        }
        struct stat st {};
        const std::string full = prefix + name;
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found.push_back(full);
        }
    }
    ::closedir(handle);
    std::sort(found.begin(), found.end());
    return found;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
    FaultPoint();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only these two codes mean that the flag or the call is unsupported. After any other failure
    // errno is left as it is, because SaveNewFile reads it when this returns false.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    // Between the link and the unlink the file has both names, so a crash there leaves one name
    // too many and not a lost file.
    return true;
}

void LinkOrCopyFile(const std::string& from, const std::string& to) {
    FaultPoint();
    if (::link(from.c_str(), to.c_str()) == 0) {
        return;
    }
    // How the file systems without hard links refuse one.
    constexpr int kNoLinks[] = {EPERM, EXDEV, ENOTSUP, EOPNOTSUPP, EMLINK};
    // Kept at once, as later calls may change errno.
    const int code = errno;
    // EEXIST is not in the list, so a link refused because the name is taken throws and does not
    // turn into a copy.
    if (std::find(std::begin(kNoLinks), std::end(kNoLinks), code) == std::end(kNoLinks)) {
        throw FileError(code, "cannot link", to);
    }
    SaveFileAtomically(to, ReadWholeFile(from));
}

void RenameOver(const std::string& from, const std::string& to) {
    FaultPoint();
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw FileError(errno, "cannot rename", from);
    }
    // Of two names of one file rename() keeps both; the one renamed must go all the same.
    struct stat from_st {};
    // After an ordinary rename the old name is gone, so the first lstat fails and nothing more
    // happens. Device and inode must both match, since inode numbers are unique only within one
    // file system. Callers must pass two different names: one name given twice would match as well
    // and be unlinked.
    struct stat to_st {};
    if (::lstat(from.c_str(), &from_st) == 0 && ::lstat(to.c_str(), &to_st) == 0 &&
        from_st.st_dev == to_st.st_dev && from_st.st_ino == to_st.st_ino &&
        ::unlink(from.c_str()) != 0 && errno != ENOENT) {
        throw FileError(errno, "cannot rename", from);
    }
}

void RemoveFile(const std::string& path) {
    FaultPoint();
    // A file already gone is the wanted result. The removal is not flushed here; RemoveFileDurably
    // does that.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw FileError(errno, "cannot remove", path);
    }
}

void RemoveDirectory(const std::string& path) {
    FaultPoint();
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
        throw FileError(errno, "cannot remove", path);
    }
}

void AppendDurably(const std::string& path, const std::string& bytes) {
    // Must be asked before the open, which creates the file and would make the answer false each
    // time.
    const bool made = !FileExists(path);
    UniqueFd fd(RetryOnEintr(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666); }));
    if (!fd.Valid()) {
        throw FileError(errno, "cannot write", path);
    }
    int code = WriteAll(fd.Get(), {bytes});
    if (code == 0) {
        code = SyncAndClose(fd);
    }
    // Nothing is rolled back: bytes written before the failure stay at the end of the file.
    if (code != 0) {
        throw FileError(code, "cannot write", path);
    }
    // fsync on the file does not cover its name in the directory, so a new file needs this second
    // flush.
    if (made) {
        FlushDirectory(DirectoryOf(path));
    }
}

void SaveFileAtomically(const std::string& path, const std::string& bytes) {
    // The type is spelled out to reach the overload for pieces. The view borrows `bytes` for the
    // length of the call, so nothing is copied.
    SaveFileAtomically(path, std::vector<std::string_view>{bytes});
}

namespace {

void SaveAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                    const mode_t* mode) {
    // Shared by all threads, so two saves of one file at the same time get different temporary
    // names; the process id keeps processes apart.
    static std::atomic<unsigned> counter{0};
    const std::string dir = DirectoryOf(path);
    // For a bare name find_last_of gives npos, and npos + 1 wraps to 0, which takes the whole
    // path.
    const std::string base = path.substr(path.find_last_of('/') + 1);
    std::string temp;
    UniqueFd fd;
    // O_EXCL refuses a name already in use, perhaps left by a run that died, and the next number
    // is tried. For "data/a.txt" in process 812 the first name is "data/.a.txt.tmp812.0". It lies
    // in the target's directory because rename cannot cross file systems.
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        temp = dir + "/." + base + ".tmp" + std::to_string(::getpid()) + "." +
               std::to_string(counter++);
        fd.Reset(RetryOnEintr(
            [&] { return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }));
        if (!fd.Valid() && errno != EEXIST) {
            throw FileError(errno, "cannot write", path);
        }
    }
    if (!fd.Valid()) {
        throw FileError(EEXIST, "cannot write", path);
    }
    int code = 0;
    // Set on the open file before the rename, so the final name never shows other permissions.
    // Without `mode` the new file gets 0666 less the umask; the permissions of the file it
    // replaces are not carried over.
    if (mode != nullptr && ::fchmod(fd.Get(), *mode) != 0) {
        code = errno;
    }
    if (code == 0) {
        code = WriteAll(fd.Get(), pieces);
    }
    if (code == 0) {
        code = SyncAndClose(fd);
    }
    // Reached only with the bytes flushed; renamed earlier, the name could point to an incomplete
    // file after a power cut.
    if (code == 0) {
        FaultPoint();
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            code = errno;
        }
    }
    // Up to here the old file is untouched, so removing the temporary one undoes the attempt. The
    // error is already in `code`, which the cleanup cannot change.
    if (code != 0) {
        fd.Reset();
        ::unlink(temp.c_str());
        throw FileError(code, "cannot write", path);
    }
    code = SyncDirectory(dir);
    // A throw from here comes after the rename: the new contents are in place, but may not outlast
    // a power cut.
    if (code != 0) {
        throw FileError(code, "cannot write", path);
    }
}

}  // namespace

void SaveFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces) {
    SaveAtomically(path, pieces, nullptr);
}

void SaveFileAtomically(const std::string& path, const std::string& bytes, unsigned mode) {
    const auto chosen = static_cast<mode_t>(mode);
    SaveAtomically(path, {bytes}, &chosen);
}

void FlushDirectory(const std::string& dir) {
    const int code = SyncDirectory(dir);
    if (code != 0) {
        throw FileError(code, "cannot write", dir);
    }
}

void RemoveFileDurably(const std::string& path) {
    FaultPoint();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw FileError(errno, "cannot remove", path);
    }
    // Flushed even when the file was already missing, since an earlier removal may not have
    // reached the disk.
    FlushDirectory(DirectoryOf(path));
}

void SaveNewFile(const std::string& path, const std::string& bytes) {
    // Whole and on disk under a temporary name first, then put in place only if the name is
    // still free; the temporary name is one the next run of a system clears if this dies.
    const std::string dir = DirectoryOf(path);
    const std::string temp = dir + "/." + path.substr(path.find_last_of('/') + 1) + ".tmp" +
                             std::to_string(::getpid()) + ".0";
    try {
        SaveFileAtomically(temp, bytes);
    } catch (const FileError& error) {
        // Thrown anew so that the message names the file asked for and not the temporary one.
        throw FileError(error.Code(), "cannot write", path);
    }
    if (!MoveFileNoReplace(temp, path)) {
        // Saved before unlink can overwrite it; this is where EEXIST for a taken name comes from.
        const int code = errno;
        ::unlink(temp.c_str());
        throw FileError(code, "cannot write", path);
    }
    // The save flushed the directory before the move, so the final name needs a flush of its own.
    FlushDirectory(dir);
}

UniqueFd OpenRegularFile(const std::string& path, const char* what) {
    // Non-blocking, so that a pipe put in a file's place cannot hold the run at the open.
    UniqueFd fd(RetryOnEintr(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
    if (!fd.Valid()) {
        throw FileError(errno, what, path);
    }
    // A device or a pipe in a file's place would be read for ever.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        throw FileError(errno, what, path);
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError(EINVAL, what, path, "not a regular file");
    }
    // The flag was wanted only for the open. It alone is cleared, the others are kept, and the
    // caller gets a descriptor with ordinary blocking reads.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw FileError(errno, what, path);
    }
    return fd;
}

std::string ReadWholeFile(const std::string& path) {
    UniqueFd fd = OpenRegularFile(path, "cannot read");
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        throw FileError(errno, "cannot read", path);
    }
    // Read straight into a string of the file's size, one more byte to see the end; a file
    // that grows meanwhile is read on in larger steps.
    std::string bytes;
    // Reserved first, so that the resize below stays within the memory handed to Prefault and does
    // not move it.
    bytes.reserve(static_cast<size_t>(st.st_size) + 1);
    Prefault(bytes.data(), bytes.capacity());
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t done = 0;
    for (;;) {
        // A full buffer must grow before the next read, because a read of 0 bytes returns 0 and
        // would pass for the end. A file of 5 bytes gets 6: the first read normally brings 5, and
        // the second, with room for 1, returns 0.
        if (done == bytes.size()) {
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t n = RetryOnEintr(
            [&] { return ::read(fd.Get(), bytes.data() + done, bytes.size() - done); });
        if (n < 0) {
            throw FileError(errno, "cannot read", path);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Cuts off the spare byte, and more if the file shrank after its size was taken.
    bytes.resize(done);
    return bytes;
}

}  // namespace pelerin
