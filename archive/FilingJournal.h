// A filing that can be undone. Before one station's filing changes a file, the file's old
// version gets a second name beside it (".NAME.undo") and the journal lists it, or lists the
// file (or a folder) as one the filing makes. A filing cut short is put back by the next run, which
// then files again from exactly what the first attempt found: a repeated filing changes nothing,
// whatever the turn of the year moved. Old versions are links, not copies, where the file
// system has links.
//
// The journal names files as the system names its data directory: relative to the journal's
// own directory, beside the system file, so a system copied elsewhere puts back its own files;
// from the root where the data directory is named from the root. A year note that systems of
// one data directory share is put back by its sections: those of the files the journal lists,
// and no other system's.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/FilingDisk.h"
#include "archive/SystemDirectories.h"
#include "platform/Errors.h"

namespace pelerin {

class FilingJournal : public PlainDisk {
  public:
    // `journal` is the journal's path, "SYSTEM.bib.filing"; nothing is written there before the
    // first change. `what` names the filing on the journal's first line, for the run that
    // finds it.
    FilingJournal(std::string journal, std::string what);

    void Protect(const std::vector<std::string>& paths) override;
    // The filing is complete: the journal says so, the old versions go, then the journal.
    void Commit();

  private:
    std::string journal_;
    std::string what_;
    std::string system_;
    std::set<std::string> listed_;
    std::vector<std::string> undo_names_;
};

// The second name of a file's old version, beside it: ".NAME.undo", and for the year note,
// which the systems of one data directory share, ".YEARS.DAT.SYSTEM.undo" with `system` the
// base name of the system file.
std::string UndoName(const std::string& path, const std::string& system);

// A journal that cannot be put back as it stands: nothing was put back or removed. The message
// names the file; the advice says what the operator can do.
class FilingRefused : public FileError {
  public:
    FilingRefused(int code, const std::string& what, const std::string& path,
                  const std::string& description, std::string advice)
        : FileError(code, what, path, description), advice_(std::move(advice)) {}
    const std::string& Advice() const { return advice_; }

  private:
    std::string advice_;
};

// What the journal of an interrupted filing names it, or nothing when there is none. A
// journal cut off in its first line names nothing: its filing changed no file yet. Throws
// FileError.
std::optional<std::string> InterruptedFiling(const std::string& journal);

// The filing the journal names completed, and was cut short while it tidied up.
bool FilingCompleted(const std::string& journal);

// The year directories of `dirs` that hold the files the journal lists, as `dirs` names them.
// Throws FilingRefused when one lies outside them, FileError when the journal cannot be read.
std::vector<std::string> JournalDirectories(const std::string& journal,
                                            const SystemDirectories& dirs);

// Puts back every file an interrupted filing changed, as its journal lists, then removes the
// journal. False when there is no journal. Every entry is read, and every old version looked
// for, before anything is touched: a file outside `dirs`, or one that is gone with its old
// version, is refused (FilingRefused) and the journal stays. Safe to repeat when cut short
// itself. Throws FileError.
bool RollBackFiling(const std::string& journal, const SystemDirectories& dirs);

// The filing the journal names was complete after all: the old versions it kept go, then the
// journal. Throws FilingRefused for a file outside `dirs`, FileError.
void DiscardFiling(const std::string& journal, const SystemDirectories& dirs);

}  // namespace pelerin
