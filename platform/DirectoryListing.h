// The files of one directory with what tells a changed file from an unchanged one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelerin {

// What a save changes: a save through a temporary file gives a new inode, an edit in place a
// new size or modification time.
struct FileStamp {
    int64_t size = 0;
    int64_t mtime_ns = 0;
    int64_t inode = 0;

    bool operator==(const FileStamp& o) const {
        return size == o.size && mtime_ns == o.mtime_ns && inode == o.inode;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

struct ListedFile {
    std::string name;
    FileStamp stamp;
};

// The regular files directly in `dir` (no subdirectories, no hidden dot-files), sorted by
// name. A directory that does not exist has none. Throws FileError when it cannot be read.
std::vector<ListedFile> ListRegularFiles(const std::string& dir);

// The names of the directories directly in `dir`, sorted; none when it does not exist.
// Throws FileError when it cannot be read.
std::vector<std::string> ListSubdirectories(const std::string& dir);

// The path from the root, without resolving links; "." and ".." and doubled "/" are taken
// out, and there is no trailing "/".
std::string AbsolutePath(const std::string& path);

// `path` from `base`, both from the root: "data", "../DATA2025", or "." for `base` itself.
std::string PathRelativeTo(const std::string& base, const std::string& path);

}  // namespace pelerin
