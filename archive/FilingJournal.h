// A filing that can be undone. Before one station's filing changes a file, the file's old
// version gets a second name beside it (".NAME.undo") and the journal lists it, or lists the
// file (or a folder) as one the filing makes. A filing cut short is put back by the next run, which
// then files again from exactly what the first attempt found: a repeated filing changes nothing,
// whatever the turn of the year moved. Old versions are links, not copies, where the file
// system has links.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/FilingDisk.h"

namespace pelerin {

class FilingJournal : public PlainDisk {
  public:
    // `journal` is the journal's path; nothing is written there before the first change.
    // `what` names the filing on the journal's first line, for the run that finds it.
    FilingJournal(std::string journal, std::string what)
        : journal_(std::move(journal)), what_(std::move(what)) {}

    void Protect(const std::vector<std::string>& paths) override;
    // The filing is complete: the journal says so, the old versions go, then the journal.
    void Commit();

  private:
    std::string journal_;
    std::string what_;
    std::set<std::string> listed_;
    std::vector<std::string> undo_names_;
};

// The second name of a file's old version, beside it.
std::string UndoName(const std::string& path);

// What the journal of an interrupted filing names it, or nothing when there is none. A
// journal cut off in its first line names nothing: its filing changed no file yet. Throws
// FileError.
std::optional<std::string> InterruptedFiling(const std::string& journal);

// The filing the journal names completed, and was cut short while it tidied up.
bool FilingCompleted(const std::string& journal);

// Puts back every file an interrupted filing changed, as its journal lists, then removes the
// journal. False when there is no journal. Safe to repeat when cut short itself. Throws
// FileError.
bool RollBackFiling(const std::string& journal);

// The filing the journal names was complete after all: the old versions it kept go, then the
// journal. Throws FileError.
void DiscardFiling(const std::string& journal);

}  // namespace pelerin
