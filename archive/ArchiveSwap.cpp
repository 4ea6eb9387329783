/*
 * Puts a replayed set of archives in place of the files on disk as one journaled step. SwapIn
 * first plans: it picks a folder name, pairs old files with their kept copies and lists the paths
 * the journal must know. Only then does it touch the disk: journal, folders, kept copies, new
 * files, commit. An exception after the journal object is made leads to RollBackFiling and then on
 * to the caller. The order of these steps is what makes a half-done swap reversible.
 */
#include "archive/ArchiveSwap.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "archive/FilingJournal.h"
#include "archive/YearNote.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

const char kRawdata[] = "rawdata/";

struct Place {
    std::string year_dir;
    bool in_rawdata = false;
    std::string name;
};

Place PlaceOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    Place place{path.substr(0, slash + 1), false, path.substr(slash + 1)};
    const std::string rawdata = kRawdata;
    const std::string& dir = place.year_dir;
    // The slash before "rawdata/" is tested too, so that a directory such as "myrawdata/" does not
    // match. "DATA2026/rawdata/K0126000.dat" gives year_dir "DATA2026/" and in_rawdata true.
    if (dir.size() >= rawdata.size() &&
        dir.compare(dir.size() - rawdata.size(), rawdata.size(), rawdata) == 0 &&
        (dir.size() == rawdata.size() || dir[dir.size() - rawdata.size() - 1] == '/')) {
        place.year_dir.resize(dir.size() - rawdata.size());
        place.in_rawdata = true;
    }
    return place;
}

void MakeFolder(const std::string& path) {
    if (!CreateDir(path)) {
        throw FileError(errno, "cannot create directory", path);
    }
}

}  // namespace

std::vector<std::string> SwapIn(const ReplayDisk& result, const std::vector<FileChange>& changes,
                                const std::string& journal, const std::string& what,
                                const std::string& folder, const SystemDirectories& dirs) {
    // The year directories that keep old versions, and whether one of their rawdata/ is kept.
    std::map<std::string, bool> year_dirs;
    // Made files have no old version to keep. If there are no other changes, year_dirs stays empty
    // and no folder is created.
    for (const FileChange& change : changes) {
        if (change.kind != FileChange::Kind::kMade) {
            const Place place = PlaceOf(change.path);
            year_dirs[place.year_dir] = year_dirs[place.year_dir] || place.in_rawdata;
        }
    }
    std::string name = folder;
    // One name has to be free in all the year directories, as a folder and as a file. If "old"
    // exists in just one of them, they all get "old-2".
    for (int n = 2;; ++n) {
        bool free = true;
        for (const auto& [dir, rawdata] : year_dirs) {
            free = free && !DirectoryExists(dir + name) && !FileExists(dir + name);
        }
        if (free) {
            break;
        }
        name = folder + "-" + std::to_string(n);
    }

    // The folders before the old versions in them, so that a swap put back removes the
    // versions first; then the files themselves.
    std::vector<std::string> folders;
    std::vector<std::string> listed;
    for (const auto& [dir, rawdata] : year_dirs) {
        folders.push_back(dir + name + "/");
        listed.push_back(dir + name);
        if (rawdata) {
            listed.push_back(dir + name + "/" + kRawdata);
        }
    }
    std::vector<std::pair<std::string, std::string>> kept;
    for (const FileChange& change : changes) {
        if (change.kind != FileChange::Kind::kMade) {
            // With the folder name "old", DATA2026/rawdata/K0126000.dat is kept as
            // DATA2026/old/rawdata/K0126000.dat.
            const Place place = PlaceOf(change.path);
            kept.emplace_back(change.path, place.year_dir + name + "/" +
                                               (place.in_rawdata ? kRawdata : "") + place.name);
            listed.push_back(kept.back().second);
        }
    }
    for (const FileChange& change : changes) {
        listed.push_back(change.path);
    }
    // A year note is put back by the sections of the files the journal lists: a note the swap
    // changes speaks of files it may leave as they are.
    for (const FileChange& change : changes) {
        const Place place = PlaceOf(change.path);
        if (place.name != kYearNoteName || place.in_rawdata) {
            continue;
        }
        std::set<std::string> files;
        // Reads the old note from disk and the new one from the result, since either may name
        // files the other does not. A made note has no old text and a removed one no new text.
        // This has to happen before the swap overwrites the old note.
        for (const bool old_note : {true, false}) {
            if (old_note ? change.kind == FileChange::Kind::kMade
                         : change.kind == FileChange::Kind::kRemoved) {
                continue;
            }
            LineList lines;
            if (old_note) {
                lines.LoadFromFile(change.path);
            } else {
                lines.LoadFromText(result.Text(change.path));
            }
            YearNote note;
            note.Read(lines);
            for (const std::string& file : note.Files()) {
                files.insert(place.year_dir + file);
            }
        }
        for (const std::string& file : files) {
            // A path already listed keeps its earlier place, as the order of the list matters.
            if (std::find(listed.begin(), listed.end(), file) == listed.end()) {
                listed.push_back(file);
            }
        }
    }

    FilingJournal filing(journal, what);
    try {
        // Comes before the first change to the archives, so that the journal knows the paths
        // whenever the swap is cut short.
        filing.Protect(listed);
        for (const auto& [dir, rawdata] : year_dirs) {
            MakeFolder(dir + name);
            if (rawdata) {
                MakeFolder(dir + name + "/" + kRawdata);
            }
            FlushDirectory(dir);
        }
        // The old versions are secured while the originals are still in place. A link shares its
        // content with the original, so the save below must put a new file in place, never write
        // into the old one.
        for (const auto& [path, copy] : kept) {
            LinkOrCopyFile(path, copy);
        }
        for (const auto& [dir, rawdata] : year_dirs) {
            FlushDirectory(dir + name);
            if (rawdata) {
                FlushDirectory(dir + name + "/" + kRawdata);
            }
        }
        for (const FileChange& change : changes) {
            if (change.kind == FileChange::Kind::kRemoved) {
                filing.Remove(change.path);
            } else {
                SaveFileAtomically(change.path, result.Text(change.path));
            }
        }
        // Comes last: until here an exception puts the old set back.
        filing.Commit();
    } catch (...) {
        // Put back at once what can be; what cannot, the journal keeps for the next run.
        try {
            RollBackFiling(journal, dirs);
        } catch (const std::exception&) {
        }
        // Passes on the error that stopped the swap; a std::exception from the rollback has been
        // swallowed so that it does not hide it.
        throw;
    }
    return folders;
}

}  // namespace pelerin
