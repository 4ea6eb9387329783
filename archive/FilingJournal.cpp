#include "archive/FilingJournal.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include "archive/YearNote.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "text/LineList.h"
#include "text/TextParts.h"

namespace pelerin {

namespace {

// The first line names the filing.
const char kFiling[] = "filing ";
// One entry a line: the file existed and its old version has its undo name, or it did not.
const char kKept[] = "kept ";
const char kMade[] = "made ";
// The last line of a filing that completed: only the tidying up remains.
const char kDone[] = "done";

// The whole lines of the journal: a last line without its ending was being written, and
// nothing it names has changed.
std::vector<std::string> JournalLines(const std::string& journal) {
    const std::string text = ReadWholeFile(journal);
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            return lines;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
}

std::string NameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// "nord.bib.filing": "nord", as the system was named, path and all.
std::string SystemOf(const std::string& journal) {
    std::string system = journal;
    for (const std::string suffix : {".filing", ".bib"}) {
        if (system.size() > suffix.size() &&
            system.compare(system.size() - suffix.size(), suffix.size(), suffix) == 0) {
            system.resize(system.size() - suffix.size());
        }
    }
    return system;
}

std::string UndoNameWith(const std::string& path, const std::string& tag) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return dir + "." + NameOf(path) + tag + ".undo";
}

struct Entry {
    bool kept = false;
    // As this run reaches the file.
    std::string path;
};

// Every entry, each file checked to lie in the system's directories, before anything is
// touched.
std::vector<Entry> ReadEntries(const std::string& journal, const SystemDirectories& dirs) {
    std::vector<std::string> lines = JournalLines(journal);
    if (!lines.empty() && StartsWith(lines.front(), kFiling)) {
        lines.erase(lines.begin());
    }
    if (!lines.empty() && lines.back() == kDone) {
        lines.pop_back();
    }
    const std::string base = DirectoryOf(journal);
    std::vector<Entry> entries;
    for (const std::string& line : lines) {
        Entry entry;
        entry.kept = StartsWith(line, kKept);
        if (!entry.kept && !StartsWith(line, kMade)) {
            throw FileError(EINVAL, "cannot read the journal of an interrupted filing", journal,
                            "an entry is neither kept nor made");
        }
        // Both heads are as long. Journals of earlier versions name every file from the root.
        const std::string named = line.substr(sizeof kKept - 1);
        entry.path = named.empty() || named[0] == '/' || base == "." ? named : base + "/" + named;
        if (dirs.Holding(entry.path).empty()) {
            throw FilingRefused(
                EINVAL, "cannot put back the filing that " + journal + " lists", entry.path,
                "it lies outside the directories of " + SystemOf(journal) + ".bib (" +
                    dirs.Described() + "); nothing was put back or removed",
                "a journal copied with its system belongs to the system it was copied from: let a "
                "run of that system put its filing back and copy it again, or remove " +
                    journal + " to go on from the files here as they stand");
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool IsYearNote(const std::string& path, const SystemDirectories& dirs) {
    return NameOf(path) == kYearNoteName && dirs.IsYearDirectory(DirectoryOf(path));
}

// Where a kept file's old version is, or empty when it has none any more. Earlier versions gave
// the year note the name every other file has.
std::string OldVersion(const std::string& path, const std::string& system, bool note) {
    const std::string own = UndoName(path, system);
    if (FileExists(own)) {
        return own;
    }
    const std::string shared = UndoNameWith(path, "");
    return note && FileExists(shared) ? shared : "";
}

YearNote ReadNote(const std::string& path) {
    LineList lines;
    lines.LoadFromFile(path);
    YearNote note;
    note.Read(lines);
    return note;
}

// The sections of `names` as the old version has them; every other as the note has it now, as
// another system may have filed since.
void PutBackSections(const std::string& path, const std::string& old_version,
                     const std::set<std::string>& names) {
    const YearNote old = ReadNote(old_version);
    YearNote note = FileExists(path) ? ReadNote(path) : YearNote();
    for (const std::string& name : names) {
        note.CopySection(old, name);
    }
    // Saved even with no section left: the old version goes next, and a repeat must then find
    // the note back, not gone with it.
    note.Lines().SaveToFile(path);
    RemoveFile(old_version);
}

// A note the filing made keeps the sections of every file it does not list.
void DropSections(const std::string& path, const std::set<std::string>& names) {
    if (!FileExists(path)) {
        return;
    }
    YearNote note = ReadNote(path);
    for (const std::string& name : names) {
        note.SetSection(name, {});
    }
    if (note.Empty()) {
        RemoveFile(path);
    } else {
        note.Lines().SaveToFile(path);
    }
}

void FlushDirectories(const std::set<std::string>& dirs) {
    for (const std::string& dir : dirs) {
        // A folder the filing made is gone with what it held once it is rolled back.
        if (DirectoryExists(dir)) {
            FlushDirectory(dir);
        }
    }
}

}  // namespace

std::string UndoName(const std::string& path, const std::string& system) {
    return UndoNameWith(path, NameOf(path) == kYearNoteName ? "." + NameOf(system) : "");
}

FilingJournal::FilingJournal(std::string journal, std::string what)
    : journal_(std::move(journal)), what_(std::move(what)), system_(SystemOf(journal_)) {}

void FilingJournal::Protect(const std::vector<std::string>& paths) {
    std::string entries;
    std::set<std::string> linked_in;
    for (const std::string& given : paths) {
        const std::string path = AbsolutePath(given);
        if (!listed_.insert(path).second) {
            continue;
        }
        // Named as the data directory is named: from the journal's directory, or from the root.
        const std::string named = !given.empty() && given[0] == '/'
                                      ? path
                                      : PathRelativeTo(AbsolutePath(DirectoryOf(journal_)), path);
        if (FileExists(path)) {
            const std::string undo = UndoName(path, system_);
            // Left by a filing that completed and was cut short while it tidied up.
            RemoveFile(undo);
            LinkOrCopyFile(path, undo);
            undo_names_.push_back(undo);
            linked_in.insert(DirectoryOf(path));
            entries += kKept + named + "\r\n";
        } else {
            entries += kMade + named + "\r\n";
        }
    }
    if (entries.empty()) {
        return;
    }
    if (!FileExists(journal_)) {
        entries = kFiling + what_ + "\r\n" + entries;
    }
    // The old versions are on disk before the journal names them, and the journal before any
    // of the files changes.
    for (const std::string& dir : linked_in) {
        FlushDirectory(dir);
    }
    AppendDurably(journal_, entries);
}

void FilingJournal::Commit() {
    if (listed_.empty()) {
        return;
    }
    // Marked done first, so that a cut in the tidying up leaves a journal that says so, never
    // old versions that nothing names.
    AppendDurably(journal_, std::string(kDone) + "\r\n");
    for (const std::string& undo : undo_names_) {
        RemoveFile(undo);
    }
    // A move or a removal is on disk only once its folder is flushed; until then a power cut
    // can bring back a file the filing moved away, and without the journal nothing would
    // take it away again.
    std::set<std::string> dirs;
    for (const std::string& path : listed_) {
        dirs.insert(DirectoryOf(path));
    }
    FlushDirectories(dirs);
    RemoveFileDurably(journal_);
    listed_.clear();
    undo_names_.clear();
}

std::optional<std::string> InterruptedFiling(const std::string& journal) {
    if (!FileExists(journal)) {
        return std::nullopt;
    }
    const std::vector<std::string> lines = JournalLines(journal);
    if (lines.empty() || !StartsWith(lines.front(), kFiling)) {
        return std::string();
    }
    return lines.front().substr(sizeof kFiling - 1);
}

bool FilingCompleted(const std::string& journal) {
    const std::vector<std::string> lines = JournalLines(journal);
    return !lines.empty() && lines.back() == kDone;
}

std::vector<std::string> JournalDirectories(const std::string& journal,
                                            const SystemDirectories& dirs) {
    std::set<std::string> held;
    if (FileExists(journal)) {
        for (const Entry& entry : ReadEntries(journal, dirs)) {
            held.insert(dirs.Holding(entry.path));
        }
    }
    return std::vector<std::string>(held.begin(), held.end());
}

bool RollBackFiling(const std::string& journal, const SystemDirectories& dirs) {
    if (!FileExists(journal)) {
        return false;
    }
    const std::vector<Entry> entries = ReadEntries(journal, dirs);
    const std::string system = SystemOf(journal);
    // A kept file whose old version has taken its place again is back (a rollback cut short);
    // one that is gone with its old version cannot be put back, and the files the filing made
    // may then be the only copy of its lines: nothing is touched.
    for (const Entry& entry : entries) {
        if (entry.kept && !FileExists(entry.path) &&
            OldVersion(entry.path, system, IsYearNote(entry.path, dirs)).empty()) {
            const std::string undo = UndoName(entry.path, system);
            throw FilingRefused(ENOENT, "cannot put back the filing that " + journal + " lists",
                                entry.path,
                                "neither it nor its old version " + undo +
                                    " is there; nothing was put back or removed",
                                "put its old version back from a backup, as " + entry.path +
                                    " or " + undo + ", and run again; or remove " + journal +
                                    " to go on from the files as they stand (pelerin --rebuild " +
                                    system + " files the archives again from their rawdata files)");
        }
    }
    // By directory, the files the filing answers for in its year note.
    std::map<std::string, std::set<std::string>> listed;
    for (const Entry& entry : entries) {
        listed[AbsolutePath(DirectoryOf(entry.path))].insert(NameOf(entry.path));
    }
    std::set<std::string> flush;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const std::string& path = entry->path;
        const bool note = IsYearNote(path, dirs);
        const std::set<std::string>& names = listed[AbsolutePath(DirectoryOf(path))];
        if (entry->kept) {
            const std::string old_version = OldVersion(path, system, note);
            if (old_version.empty()) {
                // Already back: a rollback cut short put it there.
            } else if (note) {
                PutBackSections(path, old_version, names);
            } else {
                RenameOver(old_version, path);
            }
        } else if (note) {
            DropSections(path, names);
        } else if (DirectoryExists(path)) {
            // A folder the filing made is listed before the files it made in it, which are
            // therefore gone by now.
            RemoveDirectory(path);
        } else {
            RemoveFile(path);
        }
        flush.insert(DirectoryOf(path));
    }
    FlushDirectories(flush);
    RemoveFileDurably(journal);
    return true;
}

void DiscardFiling(const std::string& journal, const SystemDirectories& dirs) {
    if (!FileExists(journal)) {
        return;
    }
    const std::string system = SystemOf(journal);
    std::set<std::string> flush;
    for (const Entry& entry : ReadEntries(journal, dirs)) {
        if (entry.kept) {
            const std::string old_version =
                OldVersion(entry.path, system, IsYearNote(entry.path, dirs));
            if (!old_version.empty()) {
                RemoveFile(old_version);
            }
            flush.insert(DirectoryOf(entry.path));
        }
    }
    FlushDirectories(flush);
    RemoveFileDurably(journal);
}

}  // namespace pelerin
