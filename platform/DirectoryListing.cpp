/*
 * Lists the visible entries of a directory and works out paths as text. Both listing functions
 * share ForEachEntry, which examines each entry and hands it to a callback that keeps the wanted
 * type; the result is then sorted, since readdir promises no order. The path functions never look
 * at the entries they name, so a path need not exist.
 */
#include "platform/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

// Lets unique_ptr close the directory on every way out, a throw from the callback included.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Calls `take` with every entry of `dir` but the hidden ones, and its status.
template <typename Take>
void ForEachEntry(const std::string& dir, Take take) {
    const std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
    if (!handle) {
        if (errno == ENOENT) {
            return;
        }
        throw FileError(errno, "cannot list", dir);
    }
    const int dir_fd = ::dirfd(handle.get());
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(handle.get());
        if (entry == nullptr) {
            if (errno != 0) {
                throw FileError(errno, "cannot list", dir);
            }
            return;
        }
        // This drops "." and ".." as well, and the temporary files of SaveFileAtomically, whose
        // names begin with a dot.
        if (entry->d_name[0] == '.') {
            continue;
        }
        struct stat st {};
        // Flag 0 follows symbolic links, so a link counts as what it points to. ENOENT means a
        // dangling link or an entry removed since readdir named it, and both are passed over.
        if (::fstatat(dir_fd, entry->d_name, &st, 0) != 0) {
            if (errno == ENOENT) {
                continue;
            }
            throw FileError(errno, "cannot examine", dir + "/" + entry->d_name);
        }
        take(entry->d_name, st);
    }
}

}  // namespace

std::vector<ListedFile> ListRegularFiles(const std::string& dir) {
    std::vector<ListedFile> files;
    ForEachEntry(dir, [&](const char* name, const struct stat& st) {
        if (S_ISREG(st.st_mode)) {
            files.push_back(
                {name,
                 {static_cast<int64_t>(st.st_size),
                  static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                  static_cast<int64_t>(st.st_ino)}});
        }
    });
    std::sort(files.begin(), files.end(),
              [](const ListedFile& a, const ListedFile& b) { return a.name < b.name; });
    return files;
}

std::vector<std::string> ListSubdirectories(const std::string& dir) {
    std::vector<std::string> names;
    ForEachEntry(dir, [&](const char* name, const struct stat& st) {
        if (S_ISDIR(st.st_mode)) {
            names.emplace_back(name);
        }
    });
    std::sort(names.begin(), names.end());
    return names;
}

std::string AbsolutePath(const std::string& path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            throw FileError(errno, "cannot find the current directory", ".");
        }
        full = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound includes size() itself; the empty last part this can give is dropped below like
    // any other. "/srv/./a//../b/" ends as "/srv/b".
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos) {
            end = full.size();
        }
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            // At the root ".." has nothing to take away and stays at the root.
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += "/" + part;
    }
    return result.empty() ? "/" : result;
}

std::string PathRelativeTo(const std::string& base, const std::string& path) {
    const std::vector<std::string> from = PathComponents(base);
    const std::vector<std::string> to = PathComponents(path);
    size_t common = 0;
    // Whole names are compared, so "/srv/data" and "/srv/data2" share only "srv" and give
    // "../data2". A ".." in either path would be taken as an ordinary name.
    while (common < from.size() && common < to.size() && from[common] == to[common]) {
        ++common;
    }
    std::string relative;
    for (size_t i = common; i < from.size(); ++i) {
        relative += relative.empty() ? ".." : "/..";
    }
    for (size_t i = common; i < to.size(); ++i) {
        relative += (relative.empty() ? "" : "/") + to[i];
    }
    return relative.empty() ? "." : relative;
}

}  // namespace pelerin
