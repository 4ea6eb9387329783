/*
 * Compares a replayed set of archives with the files on disk, and writes nothing. CompareWithDisk
 * gathers candidate paths, sorts them into made, replaced and removed, groups them by the station
 * code in their names and has CountLines weigh the lines of each group. New text comes from the
 * ReplayDisk and old text from the disk, which is read more than once on the way, so the files
 * must not change meanwhile.
 */
#include "archive/ArchiveChanges.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "archive/ArchiveNames.h"
#include "archive/YearNote.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

// The station whose lines the file holds; empty for a year note.
std::string CodeOf(const std::string& path) {
    // "K0126000.dat" gives "K01": the code is the first three characters of the name.
    const std::string name = NamePart(path);
    return name == kYearNoteName ? std::string() : name.substr(0, 3);
}

// The lines of the station's changed files, old against new.
void CountLines(const ReplayDisk& result, StationChange& station) {
    // The maps and sets below hold views of lines, not copies, so the lists they were read from
    // are kept until the end.
    std::vector<std::pair<std::string, LineList>> old_files;
    std::unordered_map<std::string_view, int64_t> left;
    for (const FileChange& file : station.files) {
        if (file.kind != FileChange::Kind::kMade) {
            LineList lines;
            lines.LoadFromFile(file.path);
            for (const std::string_view line : lines.Lines()) {
                ++left[line];
            }
            old_files.emplace_back(file.path, std::move(lines));
        }
    }
    // Every line the station's new files hold.
    std::vector<LineList> new_files;
    // Taken from all the station's new files, unchanged ones too: a line that an unchanged file
    // still holds is not lost, though its other copy goes.
    std::unordered_set<std::string_view> held;
    for (const std::string& path : result.Paths()) {
        if (CodeOf(path) == station.code) {
            new_files.emplace_back();
            new_files.back().LoadFromText(result.Text(path));
            held.insert(new_files.back().Lines().begin(), new_files.back().Lines().end());
        }
    }
    for (const FileChange& file : station.files) {
        if (file.kind == FileChange::Kind::kRemoved) {
            continue;
        }
        LineList lines;
        lines.LoadFromText(result.Text(file.path));
        for (const std::string_view line : lines.Lines()) {
            const auto found = left.find(line);
            // Each new copy uses up one old copy, whichever file it was in, so a line that only
            // moves between changed files counts as neither added nor removed. Old A, A, B against
            // new A, C gives added 1 (C) and removed 2 (A, B); only B is listed in only_old, as A
            // is still held.
            if (found != left.end() && found->second > 0) {
                --found->second;
            } else {
                ++station.added;
            }
        }
    }
    for (const auto& [line, count] : left) {
        station.removed += count;
    }
    if (station.removed == 0) {
        return;
    }
    for (const auto& [path, lines] : old_files) {
        for (const std::string_view line : lines.Lines()) {
            int64_t& count = left[line];
            if (count > 0 && held.count(line) == 0) {
                station.only_old.push_back({path, std::string(line)});
                --count;
            }
        }
    }
}

}  // namespace

bool IsFilingFileName(const std::string& name) {
    return name == kYearNoteName || IsArchiveName(name);
}

// Narrower than IsFilingFileName: a listing of rawdata/ brings in no month files and no year
// notes.
bool IsSetAsideName(const std::string& name) {
    return IsYearArchiveName(name);
}

ArchiveChanges CompareWithDisk(const ReplayDisk& result, const std::vector<std::string>& dirs,
                               const std::set<std::string>& touched) {
    // A set, so that a path found in several ways is compared once, and the changes come out in
    // order of path.
    std::set<std::string> paths = touched;
    for (const std::string& dir : dirs) {
        for (const ListedFile& file : ListRegularFiles(dir)) {
            if (IsFilingFileName(file.name)) {
                paths.insert(dir + file.name);
            }
        }
        for (const ListedFile& file : ListRegularFiles(dir + "rawdata/")) {
            if (IsSetAsideName(file.name)) {
                paths.insert(dir + "rawdata/" + file.name);
            }
        }
    }
    for (const std::string& path : result.Paths()) {
        paths.insert(path);
    }

    ArchiveChanges changes;
    for (const std::string& path : paths) {
        // A touched path that is neither held nor on disk is no change, and neither is a file
        // whose text is the same.
        const bool held = result.Holds(path);
        const bool on_disk = FileExists(path);
        if (!held) {
            if (on_disk) {
                changes.files.push_back({path, FileChange::Kind::kRemoved});
            }
        } else if (!on_disk) {
            changes.files.push_back({path, FileChange::Kind::kMade});
        } else if (result.Text(path) != ReadWholeFile(path)) {
            changes.files.push_back({path, FileChange::Kind::kReplaced});
        }
    }

    std::map<std::string, StationChange> stations;
    for (const FileChange& file : changes.files) {
        const std::string code = CodeOf(file.path);
        if (!code.empty()) {
            stations[code].code = code;
            stations[code].files.push_back(file);
        }
    }
    // Counting waits until the groups are complete, since a line may move from one file of a
    // station to another.
    for (auto& [code, station] : stations) {
        CountLines(result, station);
        changes.stations.push_back(std::move(station));
    }
    return changes;
}

}  // namespace pelerin
