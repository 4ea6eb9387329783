#include "archive/FilingJournal.h"

#include <algorithm>
#include <cerrno>

#include "platform/DirectoryListing.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

// The first line names the filing.
const char kFiling[] = "filing ";
// One entry a line: the file existed and its old version has its undo name, or it did not.
const char kKept[] = "kept ";
const char kMade[] = "made ";
// The last line of a filing that completed: only the tidying up remains.
const char kDone[] = "done";

bool StartsWith(const std::string& text, const char* head) {
    return text.compare(0, std::char_traits<char>::length(head), head) == 0;
}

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

void FlushDirectories(const std::set<std::string>& dirs) {
    for (const std::string& dir : dirs) {
        // A folder the filing made is gone with what it held once it is rolled back.
        if (DirectoryExists(dir)) {
            FlushDirectory(dir);
        }
    }
}

}  // namespace

std::string UndoName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + ".undo";
}

void FilingJournal::Protect(const std::vector<std::string>& paths) {
    std::string entries;
    std::set<std::string> linked_in;
    for (const std::string& given : paths) {
        const std::string path = AbsolutePath(given);
        if (!listed_.insert(path).second) {
            continue;
        }
        if (FileExists(path)) {
            const std::string undo = UndoName(path);
            // Left by a filing that completed and was cut short while it tidied up.
            RemoveFile(undo);
            LinkOrCopyFile(path, undo);
            undo_names_.push_back(undo);
            linked_in.insert(DirectoryOf(path));
            entries += kKept + path + "\r\n";
        } else {
            entries += kMade + path + "\r\n";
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

bool RollBackFiling(const std::string& journal) {
    if (!FileExists(journal)) {
        return false;
    }
    std::vector<std::string> entries = JournalLines(journal);
    if (!entries.empty() && StartsWith(entries.front(), kFiling)) {
        entries.erase(entries.begin());
    }
    if (!entries.empty() && entries.back() == kDone) {
        entries.pop_back();
    }
    std::set<std::string> dirs;
    std::reverse(entries.begin(), entries.end());
    for (const std::string& entry : entries) {
        if (StartsWith(entry, kKept)) {
            const std::string path = entry.substr(sizeof kKept - 1);
            const std::string undo = UndoName(path);
            // Without its old version, a kept file is already back (a rollback cut short).
            if (FileExists(undo)) {
                RenameOver(undo, path);
            }
            dirs.insert(DirectoryOf(path));
        } else if (StartsWith(entry, kMade)) {
            const std::string path = entry.substr(sizeof kMade - 1);
            // A folder the filing made is listed before the files it made in it, which are
            // therefore gone by now.
            if (DirectoryExists(path)) {
                RemoveDirectory(path);
            } else {
                RemoveFile(path);
            }
            dirs.insert(DirectoryOf(path));
        } else {
            throw FileError(EINVAL, "cannot read the journal of an interrupted filing", journal,
                            "an entry is neither kept nor made");
        }
    }
    FlushDirectories(dirs);
    RemoveFileDurably(journal);
    return true;
}

void DiscardFiling(const std::string& journal) {
    if (!FileExists(journal)) {
        return;
    }
    std::set<std::string> dirs;
    for (const std::string& entry : JournalLines(journal)) {
        if (StartsWith(entry, kKept)) {
            const std::string path = entry.substr(sizeof kKept - 1);
            RemoveFile(UndoName(path));
            dirs.insert(DirectoryOf(path));
        }
    }
    FlushDirectories(dirs);
    RemoveFileDurably(journal);
}

}  // namespace pelerin
