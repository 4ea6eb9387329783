#include "store/Mirror.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/FaultPoint.h"
#include "platform/FileSystem.h"
#include "platform/TextList.h"
#include "store/ArchiveFiles.h"
#include "store/Digest.h"

namespace pelerin {

namespace {

using FileKey = std::pair<std::string, std::string>;  // directory, name

std::string TwoDigits(int year) {
    const int yy = (year % 100 + 100) % 100;
    return std::string(1, static_cast<char>('0' + yy / 10)) + static_cast<char>('0' + yy % 10);
}

std::vector<LineRow> RowsOf(const ArchiveFile& file, const std::string& bytes) {
    TextList lines;
    lines.LoadFromText(bytes);
    std::vector<LineRow> rows;
    rows.reserve(lines.Count());
    for (const std::string& line : lines.Lines()) {
        rows.push_back(ReadLineRow(line, YearOfLine(file, line)));
    }
    return rows;
}

// The first `size` bytes were the whole file when it was last mirrored, and they end a line,
// so the lines after them are the new ones.
bool OnlyGrew(const StoredFile& stored, const ArchiveFile& file, const std::string& bytes,
              Digest& digest) {
    if (stored.december_before != file.december_before || stored.stamp.size > file.stamp.size ||
        static_cast<size_t>(stored.stamp.size) > bytes.size()) {
        return false;
    }
    const size_t old_size = static_cast<size_t>(stored.stamp.size);
    if (old_size > 0 && bytes[old_size - 1] != '\n') {
        return false;
    }
    digest.Add(std::string_view(bytes).substr(0, old_size));
    return digest.Value() == stored.digest;
}

class Mirroring {
  public:
    Mirroring(StationStore& store, const MirrorRequest& request)
        : store_(store), request_(request) {}

    MirrorCounts Run() {
        std::vector<std::string> directories = store_.Directories(request_.system);
        for (const std::string& wanted : request_.directories) {
            const std::string path = AbsolutePath(wanted);
            if (std::find(directories.begin(), directories.end(), path) == directories.end()) {
                store_.AddDirectory(request_.system, path);
                directories.push_back(path);
            }
        }
        for (StoredFile& stored : store_.Files(request_.system)) {
            FileKey key(stored.directory, stored.name);
            stored_.emplace(std::move(key), std::move(stored));
        }
        std::map<std::pair<std::string, int>, bool> set_aside;
        const auto set_aside_anywhere = [&](const std::string& station, int year) {
            const auto key = std::make_pair(station, year);
            const auto known = set_aside.find(key);
            if (known != set_aside.end()) {
                return known->second;
            }
            const std::string name = station + TwoDigits(year) + "000.dat";
            bool found = false;
            for (const std::string& directory : directories) {
                found = found || FileExists(directory + "/rawdata/" + name);
            }
            set_aside.emplace(key, found);
            return found;
        };
        for (const std::string& directory : directories) {
            for (const ArchiveFile& file :
                 ArchiveFilesIn(ListRegularFiles(directory), set_aside_anywhere)) {
                Bring(directory, file);
            }
        }
        // What is left lies in no file any more.
        for (const auto& [key, stored] : stored_) {
            FaultPoint();
            counts_.rows_removed += store_.RemoveFile(stored.id);
        }
        return counts_;
    }

  private:
    void Bring(const std::string& directory, const ArchiveFile& file) {
        const auto found = stored_.find(FileKey(directory, file.name));
        if (found != stored_.end() && !request_.read_all && found->second.stamp == file.stamp &&
            found->second.december_before == file.december_before) {
            stored_.erase(found);
            return;
        }
        const std::string bytes = ReadWholeFile(directory + "/" + file.name);
        ++counts_.files_read;
        StoredFile now;
        now.directory = directory;
        now.name = file.name;
        now.station = file.station;
        now.stamp = file.stamp;
        // The size read is the one that counts: the file may have changed since it was listed.
        now.stamp.size = static_cast<int64_t>(bytes.size());
        now.december_before = file.december_before;

        FaultPoint();
        if (found == stored_.end()) {
            Digest digest;
            digest.Add(bytes);
            now.digest = digest.Value();
            now.id = store_.AddFile(request_.system, now);
            AddRows(now.id, RowsOf(file, bytes));
            return;
        }
        const StoredFile stored = std::move(found->second);
        stored_.erase(found);
        now.id = stored.id;
        Digest digest;
        if (OnlyGrew(stored, file, bytes, digest)) {
            const std::string added = bytes.substr(static_cast<size_t>(stored.stamp.size));
            digest.Add(added);
            AddRows(stored.id, RowsOf(file, added));
        } else {
            Digest whole;
            whole.Add(bytes);
            digest = whole;
            Reconcile(stored.id, RowsOf(file, bytes));
        }
        now.digest = digest.Value();
        store_.UpdateFile(now);
    }

    // Keeps the rows whose line and time the file still holds, as often as it holds them.
    void Reconcile(int64_t file_id, std::vector<LineRow> rows) {
        std::unordered_map<std::string, std::vector<int64_t>> kept;
        for (StoredLine& line : store_.Lines(file_id)) {
            kept[line.line + '\n' + line.time].push_back(line.id);
        }
        std::vector<LineRow> added;
        for (LineRow& row : rows) {
            const auto match = kept.find(row.line + '\n' + row.time);
            if (match != kept.end() && !match->second.empty()) {
                match->second.pop_back();
            } else {
                added.push_back(std::move(row));
            }
        }
        std::vector<int64_t> removed;
        for (const auto& [key, ids] : kept) {
            removed.insert(removed.end(), ids.begin(), ids.end());
        }
        std::sort(removed.begin(), removed.end());
        if (!removed.empty()) {
            store_.RemoveLines(removed);
            counts_.rows_removed += static_cast<int64_t>(removed.size());
        }
        AddRows(file_id, added);
    }

    void AddRows(int64_t file_id, const std::vector<LineRow>& rows) {
        if (!rows.empty()) {
            FaultPoint();
            store_.AddLines(file_id, rows);
            counts_.rows_added += static_cast<int64_t>(rows.size());
        }
    }

    StationStore& store_;
    const MirrorRequest& request_;
    std::map<FileKey, StoredFile> stored_;
    MirrorCounts counts_;
};

}  // namespace

MirrorCounts MirrorSystem(StationStore& store, const MirrorRequest& request) {
    store.Begin(request.system);
    try {
        const MirrorCounts counts = Mirroring(store, request).Run();
        FaultPoint();
        store.Commit();
        return counts;
    } catch (...) {
        store.Rollback();
        throw;
    }
}

std::vector<std::string> YearDirectoriesBeside(const std::string& data_dir) {
    const std::string own = AbsolutePath(data_dir);
    const std::string parent = own == "/" ? "/" : own.substr(0, own.find_last_of('/'));
    std::vector<std::string> found;
    for (const std::string& name : ListSubdirectories(parent.empty() ? "/" : parent)) {
        const bool year_directory =
            name.size() == 8 && name.compare(0, 4, "DATA") == 0 &&
            std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (year_directory) {
            found.push_back((parent == "/" ? "" : parent) + "/" + name);
        }
    }
    if (std::find(found.begin(), found.end(), own) == found.end()) {
        found.push_back(own);
    }
    return found;
}

}  // namespace pelerin
