#include "archive/FilingDisk.h"

#include <cerrno>

#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

bool PlainDisk::Exists(const std::string& path) {
    return FileExists(path);
}

void PlainDisk::Load(const std::string& path, LineList& lines) {
    lines.LoadFromFile(path);
}

void PlainDisk::Protect(const std::vector<std::string>& /*paths*/) {}

void PlainDisk::Save(const std::string& path, const LineList& lines) {
    lines.SaveToFile(path);
}

bool PlainDisk::MoveNoReplace(const std::string& from, const std::string& to) {
    if (!MoveFileNoReplace(from, to)) {
        return false;
    }
    // On disk at once, as a save or a removal is: the filing goes on as if the file had moved,
    // and a power cut must not bring it back under its old name once the run is done.
    FlushDirectory(DirectoryOf(to));
    if (DirectoryOf(from) != DirectoryOf(to)) {
        FlushDirectory(DirectoryOf(from));
    }
    return true;
}

void PlainDisk::Remove(const std::string& path) {
    RemoveFileDurably(path);
}

bool MemoryDisk::Exists(const std::string& path) {
    return files_.count(path) != 0;
}

void MemoryDisk::Load(const std::string& path, LineList& lines) {
    const auto found = files_.find(path);
    if (found == files_.end()) {
        throw FileError(ENOENT, "cannot read", path);
    }
    lines = found->second;
}

void MemoryDisk::Protect(const std::vector<std::string>& /*paths*/) {}

void MemoryDisk::Save(const std::string& path, const LineList& lines) {
    files_[path] = lines;
}

bool MemoryDisk::MoveNoReplace(const std::string& from, const std::string& to) {
    const auto found = files_.find(from);
    // Both conditions are checked before the map changes, so a refused move leaves it as it was; a
    // path moved onto itself is refused too.
    if (found == files_.end() || files_.count(to) != 0) {
        return false;
    }
    // Adding to a std::map leaves `found` valid for the erase that follows.
    files_.emplace(to, std::move(found->second));
    files_.erase(found);
    return true;
}

void MemoryDisk::Remove(const std::string& path) {
    files_.erase(path);
}

}  // namespace pelerin
