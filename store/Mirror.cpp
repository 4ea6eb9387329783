#include "store/Mirror.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "archive/ArchiveNames.h"
#include "platform/FaultPoint.h"
#include "platform/FileSystem.h"
#include "store/ArchiveFiles.h"
#include "store/ColumnText.h"
#include "store/Digest.h"
#include "text/LineList.h"

namespace pelerin {

namespace {

size_t LinesIn(std::string_view bytes) {
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
}

// The lines as the filing reads them: each ends at CR LF, CR or LF, and a last line without
// an ending counts too. They are read where they stand, copied into nothing.
void AppendRows(const FileYears& years, std::string_view station, std::string_view bytes,
                size_t first_line, std::vector<LineRow>& rows) {
    size_t at = 0;
    size_t index = first_line;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        // A lone CR ends a line too; nearly always the only CR is the one before the LF.
        const size_t cr = bytes.substr(at, end - at).find('\r');
        if (cr != std::string_view::npos) {
            end = at + cr;
        }
        const std::string_view line = bytes.substr(at, end - at);
        rows.push_back(ReadLineRow(line, years.Of(index++, line), station));
        const bool cr_lf = end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n';
        at = end + (cr_lf ? 2 : 1);
    }
}

uint64_t DigestOf(std::string_view bytes) {
    Digest digest;
    digest.Add(bytes);
    return digest.Value();
}

// The first `size` bytes were the whole file when it was last mirrored, and they end a line,
// so the lines after them are the new ones.
bool OnlyGrew(const StoredFile& stored, const ArchiveFile& file, std::string_view bytes) {
    const size_t old_size = static_cast<size_t>(stored.stamp.size);
    if (stored.december_before != file.december_before || old_size > bytes.size() ||
        (old_size > 0 && bytes[old_size - 1] != '\n')) {
        return false;
    }
    return DigestOf(bytes.substr(0, old_size)) == stored.digest;
}

// A row's line and time as the database gives them back, to match a file's row with a stored one.
using LineAndTime = std::pair<std::string_view, std::string_view>;
struct LineAndTimeHash {
    size_t operator()(const LineAndTime& key) const {
        const std::hash<std::string_view> hash;
        return hash(key.first) * 31 + hash(key.second);
    }
};

// The lines of a file that are new to the database.
struct Piece {
    const ArchiveFile* file;
    std::string_view bytes;
    // The bytes of the whole file, whose lines before `bytes` are old.
    std::string_view whole;
    size_t FirstLine() const {
        return static_cast<size_t>(
            std::count(whole.begin(), whole.begin() + (bytes.data() - whole.data()), '\n'));
    }
};

// One station's files in one directory: the unit the rows are kept by. A month that moves
// out of the year archive into its month file stays in the group, so it costs no row.
struct Group {
    std::vector<ArchiveFile> files;  // as listed now
    std::vector<StoredFile> stored;  // as the database last saw them
    // The years of the lines of the files read, by name.
    std::map<std::string, std::unique_ptr<FileYears>> years;
};

class Mirroring {
  public:
    Mirroring(StationStore& store, const MirrorRequest& request)
        : store_(store), request_(request) {}

    MirrorCounts Run() {
        base_ = AbsolutePath(request_.base.empty() ? "/" : request_.base);
        // Each directory as the disk names it, by its name as the database holds it: a wanted
        // one as it was given, any other as the disk has it.
        std::map<std::string, std::string> on_disk;
        for (const std::string& wanted : request_.directories) {
            const std::string path = PathRelativeTo(base_, AbsolutePath(wanted));
            on_disk.emplace(NameColumn(path), path);
        }
        const std::vector<std::string> held = store_.Directories(request_.system);
        for (const auto& [name, path] : on_disk) {
            if (std::find(held.begin(), held.end(), name) == held.end()) {
                store_.AddDirectory(request_.system, path);
            }
        }
        for (const std::string& name : held) {
            on_disk.emplace(name, OnDisk(name));
        }
        std::vector<std::string> directories;
        for (const auto& [name, path] : on_disk) {
            directories.push_back(path);
        }
        std::map<std::pair<std::string, std::string>, Group> groups;
        for (StoredFile& stored : store_.Files(request_.system)) {
            const auto known = on_disk.find(stored.directory);
            stored.directory = known != on_disk.end() ? known->second : OnDisk(stored.directory);
            Group& group = groups[{stored.directory, stored.station}];
            group.stored.push_back(std::move(stored));
        }
        const auto set_aside = [&](const std::string& station, int year) {
            return SetAside(directories, station, year);
        };
        for (const std::string& directory : directories) {
            const std::vector<ListedFile> listed = ListRegularFiles(Full(directory));
            const YearNote& note = NoteOf(directory, listed);
            for (ArchiveFile& file : ArchiveFilesIn(listed, set_aside)) {
                file.years_digest = SectionDigest(note.SectionOf(file.name));
                groups[{directory, file.station}].files.push_back(std::move(file));
            }
        }
        for (auto& [key, group] : groups) {
            Bring(key.first, key.second, group);
        }
        return counts_;
    }

  private:
    // The directory's year note, read once.
    const YearNote& NoteOf(const std::string& directory, const std::vector<ListedFile>& listed) {
        YearNote& note = notes_[directory];
        const bool noted = std::any_of(listed.begin(), listed.end(),
                                       [](const ListedFile& f) { return f.name == kYearNoteName; });
        if (noted) {
            LineList lines;
            lines.LoadFromFile(Full(directory) + "/" + kYearNoteName);
            note.Read(lines);
        }
        return note;
    }

    const FileYears& YearsOf(const std::string& directory, Group& group, const ArchiveFile& file) {
        std::unique_ptr<FileYears>& years = group.years[file.name];
        if (!years) {
            const YearNote::Section& section = notes_[directory].SectionOf(file.name);
            years = std::make_unique<FileYears>(file, section);
            // Only a file that no note speaks of was filed before year notes were kept.
            const std::string first_transfer =
                section.Empty() ? NextYearsFirstTransfer(Full(directory), file) : std::string();
            if (!first_transfer.empty() && FileExists(first_transfer)) {
                years->TakeNextYearsFirstTransfer(ReadWholeFile(first_transfer));
            }
        }
        return *years;
    }

    bool SetAside(const std::vector<std::string>& directories, const std::string& station,
                  int year) {
        const auto key = std::make_pair(station, year);
        const auto known = set_aside_.find(key);
        if (known != set_aside_.end()) {
            return known->second;
        }
        const std::string name = YearArchiveName(station, YearOfCentury(year));
        bool found = false;
        for (const std::string& directory : directories) {
            found = found || FileExists(Full(directory) + "/rawdata/" + name);
        }
        set_aside_.emplace(key, found);
        return found;
    }

    const StoredFile* StoredOf(const Group& group, const ArchiveFile& file) const {
        for (const StoredFile& stored : group.stored) {
            if (stored.name == file.name) {
                return &stored;
            }
        }
        return nullptr;
    }

    std::string Read(const std::string& directory, const ArchiveFile& file) {
        ++counts_.files_read;
        return ReadWholeFile(Full(directory) + "/" + file.name);
    }

    void Bring(const std::string& directory, const std::string& station, Group& group) {
        // Which files changed, and whether each that did only grew.
        std::vector<const ArchiveFile*> changed;
        // A file whose lines are dated otherwise than its rows: the group is read again.
        bool dated_otherwise = false;
        for (const ArchiveFile& file : group.files) {
            const StoredFile* stored = StoredOf(group, file);
            const bool redated = stored != nullptr && stored->years_digest != file.years_digest;
            dated_otherwise = dated_otherwise || redated;
            if (request_.read_all || stored == nullptr || stored->stamp != file.stamp ||
                stored->december_before != file.december_before || redated) {
                changed.push_back(&file);
            }
        }
        const bool none_gone =
            std::all_of(group.stored.begin(), group.stored.end(), [&](const StoredFile& stored) {
                return std::any_of(group.files.begin(), group.files.end(),
                                   [&](const ArchiveFile& f) { return f.name == stored.name; });
            });
        if (changed.empty() && none_gone) {
            return;
        }
        const int64_t group_id = store_.Group(request_.system, directory, station);
        std::map<std::string, std::string> contents;
        for (const ArchiveFile* file : changed) {
            contents[file->name] = Read(directory, *file);
        }
        std::optional<std::vector<Piece>> added;
        if (none_gone && !request_.read_all && !dated_otherwise) {
            added = Added(directory, group, changed, contents);
        }
        FaultPoint();
        if (added) {
            // A file at a time, so a run that files years holds one file's rows at once.
            for (const Piece& piece : *added) {
                std::vector<LineRow> rows;
                rows.reserve(LinesIn(piece.bytes));
                AppendRows(YearsOf(directory, group, *piece.file), station, piece.bytes,
                           piece.FirstLine(), rows);
                AddRows(group_id, rows);
            }
        } else {
            for (const ArchiveFile& file : group.files) {
                if (contents.count(file.name) == 0) {
                    contents[file.name] = Read(directory, file);
                }
            }
            size_t lines = 0;
            for (const ArchiveFile& file : group.files) {
                lines += LinesIn(contents.at(file.name));
            }
            std::vector<LineRow> rows;
            rows.reserve(lines);
            for (const ArchiveFile& file : group.files) {
                AppendRows(YearsOf(directory, group, file), station, contents.at(file.name), 0,
                           rows);
            }
            Reconcile(group_id, std::move(rows));
        }
        for (const ArchiveFile* file : changed) {
            SaveState(directory, *file, contents.at(file->name), StoredOf(group, *file));
        }
        for (const StoredFile& stored : group.stored) {
            if (std::none_of(group.files.begin(), group.files.end(),
                             [&](const ArchiveFile& f) { return f.name == stored.name; })) {
                FaultPoint();
                store_.RemoveFile(stored.id);
            }
        }
    }

    // The group's new lines, file by file, when every line it held is still where a filing leaves
    // it: the changed files only grew, or one of them gave its first lines to new or grown month
    // files (a month moved out) and its year reads the same there. Nothing when that cannot be told
    // from the files alone.
    std::optional<std::vector<Piece>> Added(const std::string& directory, Group& group,
                                            const std::vector<const ArchiveFile*>& changed,
                                            const std::map<std::string, std::string>& contents) {
        std::vector<Piece> pieces;
        const ArchiveFile* shrunk = nullptr;
        const StoredFile* shrunk_stored = nullptr;
        for (const ArchiveFile* file : changed) {
            const StoredFile* stored = StoredOf(group, *file);
            const std::string_view bytes = contents.at(file->name);
            if (stored == nullptr) {
                pieces.push_back({file, bytes, bytes});
            } else if (OnlyGrew(*stored, *file, bytes)) {
                pieces.push_back(
                    {file, bytes.substr(static_cast<size_t>(stored->stamp.size)), bytes});
            } else if (shrunk == nullptr && stored->december_before == file->december_before) {
                shrunk = file;
                shrunk_stored = stored;
            } else {
                return std::nullopt;
            }
        }
        // The filing writes the months it moves out in order, and what stays after them.
        std::sort(pieces.begin(), pieces.end(),
                  [](const Piece& a, const Piece& b) { return a.file->name < b.file->name; });
        size_t skip = 0;
        if (shrunk != nullptr) {
            pieces.push_back({shrunk, contents.at(shrunk->name), contents.at(shrunk->name)});
            skip = static_cast<size_t>(shrunk_stored->stamp.size);
            Digest digest;
            size_t left = skip;
            for (const Piece& piece : pieces) {
                if (left == 0) {
                    break;
                }
                if (piece.bytes.empty()) {
                    continue;
                }
                const std::string_view part = piece.bytes.substr(0, left);
                const bool same_year = piece.file->year == shrunk->year &&
                                       piece.file->december_before == shrunk->december_before &&
                                       YearsOf(directory, group, *piece.file).ByFileAlone() &&
                                       YearsOf(directory, group, *shrunk).ByFileAlone();
                // A line must not be cut in two between files.
                if (!same_year || part.back() != '\n') {
                    return std::nullopt;
                }
                digest.Add(part);
                left -= part.size();
            }
            if (left > 0 || digest.Value() != shrunk_stored->digest) {
                return std::nullopt;
            }
        }
        for (Piece& piece : pieces) {
            const size_t from = std::min(skip, piece.bytes.size());
            skip -= from;
            piece.bytes.remove_prefix(from);
        }
        return pieces;
    }

    void SaveState(const std::string& directory, const ArchiveFile& file, const std::string& bytes,
                   const StoredFile* stored) {
        StoredFile now;
        now.directory = directory;
        now.name = file.name;
        now.station = file.station;
        now.stamp = file.stamp;
        // The size read is the one that counts: the file may have changed since it was listed.
        now.stamp.size = static_cast<int64_t>(bytes.size());
        now.digest = DigestOf(bytes);
        now.december_before = file.december_before;
        now.years_digest = file.years_digest;
        FaultPoint();
        if (stored == nullptr) {
            store_.AddFile(request_.system, now);
        } else {
            now.id = stored->id;
            store_.UpdateFile(now);
        }
    }

    // Keeps the rows whose line and time the group's files still hold, as often as they hold
    // them.
    void Reconcile(int64_t group_id, std::vector<LineRow> rows) {
        // The stored rows by line and time, pointing into `stored`.
        std::vector<StoredLine> stored = store_.Lines(group_id);
        std::unordered_map<LineAndTime, std::vector<size_t>, LineAndTimeHash> kept;
        for (size_t i = 0; i < stored.size(); ++i) {
            kept[{stored[i].line, stored[i].time}].push_back(i);
        }
        // The rows to add stay in `rows`, moved down over those the database holds.
        size_t added = 0;
        std::string scratch;
        for (LineRow& row : rows) {
            const auto match =
                kept.empty() ? kept.end() : kept.find({RowText(row, scratch), row.Time()});
            if (match != kept.end() && !match->second.empty()) {
                match->second.pop_back();
            } else {
                if (&row != &rows[added]) {
                    rows[added] = row;
                }
                ++added;
            }
        }
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(added), rows.end());
        std::vector<StoredLine> removed;
        for (const auto& [key, left] : kept) {
            for (const size_t i : left) {
                removed.push_back(stored[i]);
            }
        }
        if (!removed.empty()) {
            FaultPoint();
            store_.RemoveLines(group_id, removed);
            counts_.rows_removed += static_cast<int64_t>(removed.size());
        }
        AddRows(group_id, rows);
    }

    void AddRows(int64_t group_id, const std::vector<LineRow>& rows) {
        if (!rows.empty()) {
            FaultPoint();
            store_.AddLines(group_id, rows);
            counts_.rows_added += static_cast<int64_t>(rows.size());
        }
    }

    // A directory the database holds, as the disk names it: as held, or in the Windows-1252
    // bytes that NameColumn read it from, whichever is there.
    std::string OnDisk(const std::string& held) const {
        std::string bytes;
        if (Utf8ToCp1252(held, bytes) && !IsUtf8(bytes) && !DirectoryExists(Full(held)) &&
            DirectoryExists(Full(bytes))) {
            return bytes;
        }
        return held;
    }

    // A directory as the disk names it, from the root.
    std::string Full(const std::string& directory) const {
        return directory.empty() || directory[0] != '/' ? AbsolutePath(base_ + "/" + directory)
                                                        : directory;
    }

    StationStore& store_;
    const MirrorRequest& request_;
    std::string base_;
    std::map<std::pair<std::string, int>, bool> set_aside_;
    // By directory as the disk names it.
    std::map<std::string, YearNote> notes_;
    MirrorCounts counts_;
};

}  // namespace

std::string DirectoryName(const std::string& base, const std::string& directory) {
    return PathRelativeTo(AbsolutePath(base.empty() ? "/" : base), AbsolutePath(directory));
}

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
        if (YearOfDirectoryName(name) != 0) {
            found.push_back((parent == "/" ? "" : parent) + "/" + name);
        }
    }
    if (std::find(found.begin(), found.end(), own) == found.end()) {
        found.push_back(own);
    }
    return found;
}

}  // namespace pelerin
