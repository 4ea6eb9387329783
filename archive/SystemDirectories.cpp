/*
 * Decides from path names whether a place belongs to a system, either in a data directory or in a
 * year directory beside one. The constructor keeps each directory both as named and from the root.
 * Comparisons use the absolute form, so different spellings meet, while Holding and Described
 * answer in the system's own spelling.
 */
#include "archive/SystemDirectories.h"

#include <algorithm>

#include "archive/ArchiveNames.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

// Everything up to and including the "/" before the last component, as the turn of the year
// takes it: empty for a directory of the current one.
std::string ParentNamed(const std::string& named) {
    // The trailing "/" has to go first, or the directory would come out as its own parent:
    // "sys/data/" gives "sys/".
    std::string trimmed = named;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
}

// What follows `dir` + "/" in `path`, both from the root; false when `path` is not below it.
bool Below(const std::string& path, const std::string& dir, std::string& rest) {
    // The added "/" keeps "/a/data2/x" from passing as below "/a/data"; the root already ends in
    // one. A directory is not below itself.
    const std::string prefix = dir == "/" ? dir : dir + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    rest = path.substr(prefix.size());
    return true;
}

}  // namespace

SystemDirectories::SystemDirectories(const std::vector<std::string>& data_dirs) {
    for (const std::string& given : data_dirs) {
        DataDir dir;
        dir.named = given.empty() ? "./" : given;
        if (dir.named.back() != '/') {
            dir.named += '/';
        }
        dir.absolute = AbsolutePath(dir.named);
        dir.parent_named = ParentNamed(dir.named);
        dir.parent_absolute = AbsolutePath(dir.parent_named);
        // Spellings with the same absolute path count once, and the first one given is kept for
        // the answers.
        const bool known = std::any_of(dirs_.begin(), dirs_.end(), [&](const DataDir& other) {
            return other.absolute == dir.absolute;
        });
        if (!known) {
            dirs_.push_back(std::move(dir));
        }
    }
}

std::string SystemDirectories::Holding(const std::string& path) const {
    const std::string absolute = AbsolutePath(path);
    for (const DataDir& dir : dirs_) {
        std::string rest;
        if (Below(absolute, dir.absolute, rest)) {
            return dir.named;
        }
    }
    // Beside "sys/data/", the path "sys/DATA2006/x.dat" leaves "DATA2006/x.dat" and gives
    // "sys/DATA2006/". Something must follow the slash, so the year directory itself gives no
    // match here.
    for (const DataDir& dir : dirs_) {
        std::string rest;
        if (!Below(absolute, dir.parent_absolute, rest)) {
            continue;
        }
        const size_t slash = rest.find('/');
        if (slash != std::string::npos && slash + 1 < rest.size() &&
            YearOfDirectoryName(std::string_view(rest).substr(0, slash)) != 0) {
            return dir.parent_named + rest.substr(0, slash + 1);
        }
    }
    return "";
}

bool SystemDirectories::IsYearDirectory(const std::string& dir) const {
    const std::string absolute = AbsolutePath(dir);
    const std::string parent = DirectoryOf(absolute);
    // Unlike Holding, this asks about the directory itself, so lying somewhere below a year
    // directory is not enough.
    const std::string name = absolute.substr(absolute.find_last_of('/') + 1);
    return std::any_of(dirs_.begin(), dirs_.end(), [&](const DataDir& known) {
        return known.absolute == absolute ||
               (known.parent_absolute == parent && YearOfDirectoryName(name) != 0);
    });
}

std::string SystemDirectories::Described() const {
    std::string names;
    for (size_t i = 0; i < dirs_.size(); ++i) {
        // Joins the names as "a/", "a/ and b/" or "a/, b/ and c/".
        names += (i == 0 ? "" : i + 1 == dirs_.size() ? " and " : ", ") + dirs_[i].named;
    }
    return names + ", with the DATA directories beside " + (dirs_.size() == 1 ? "it" : "them");
}

}  // namespace pelerin
