/*
 * Keeps a text list of directories beside the system file between runs. Names go in through
 * DirectoryName, made against the system file's directory, and come back out as paths joined to
 * that same directory. Load treats a missing file as an empty list, so clearing is simply removing
 * the file.
 */
#include "app/UnmirroredList.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "store/Mirror.h"
#include "text/TextList.h"

namespace pelerin {

namespace {

TextList Load(const std::string& path) {
    TextList lines;
    if (FileExists(path)) {
        lines.LoadFromFile(path);
    }
    return lines;
}

}  // namespace

std::string UnmirroredListName(const std::string& system_name) {
    return system_name + ".bib.unmirrored";
}

std::vector<std::string> UnmirroredDirectories(const std::string& system_name) {
    const std::string base = DirectoryOf(system_name + ".bib");
    const TextList list = Load(UnmirroredListName(system_name));
    std::vector<std::string> directories;
    for (const std::string& name : list.Lines()) {
        if (!name.empty()) {
            // An absolute entry is taken as it stands; with base "data", "26" becomes "data/26".
            directories.push_back(name[0] == '/' ? name : base + "/" + name);
        }
    }
    return directories;
}

void OweDirectories(const std::string& system_name, const std::vector<std::string>& directories) {
    const std::string path = UnmirroredListName(system_name);
    const std::string base = DirectoryOf(system_name + ".bib");
    TextList list = Load(path);
    bool changed = false;
    for (const std::string& directory : directories) {
        const std::string name = DirectoryName(base, directory);
        // The search sees names added earlier in this loop, so a directory given twice is listed
        // once.
        if (std::find(list.Lines().begin(), list.Lines().end(), name) == list.Lines().end()) {
            list.Add(name);
            changed = true;
        }
    }
    if (changed) {
        list.SaveToFile(path);
    }
}

void ClearUnmirrored(const std::string& system_name) {
    const std::string path = UnmirroredListName(system_name);
    if (FileExists(path)) {
        RemoveFileDurably(path);
    }
}

}  // namespace pelerin
