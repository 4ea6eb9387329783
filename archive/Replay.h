// The kept transfers filed again, in memory: years of filing are worked out there, and the
// result is written once, or not at all when it is what the disk holds already.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/FilingDisk.h"
#include "archive/KeptTransfers.h"

namespace pelerin {

// Memory, over the directories that are not filed afresh: a file of those is read as it stands
// when the filing first asks for it. The year archives, which every transfer reads and writes,
// are held as lines; the other files, which a filing seldom reads again once it wrote them, as
// their bytes alone, so that a year of month files costs no more than its text.
class ReplayDisk : public MemoryDisk {
  public:
    void StandOn(const std::string& dir) { standing_.push_back(dir); }
    bool Stands(const std::string& dir) const;

    // The year archive `archive` of a standing directory as it was before the new year's
    // first transfer brought it `new_lines`: the archive that transfer set aside, `set_aside`,
    // or else the archive as it stands without those lines. Throws FileError.
    void StartOldArchive(const std::string& set_aside, const std::string& archive,
                         const LineList& new_lines);

    bool Exists(const std::string& path) override;
    void Load(const std::string& path, LineList& lines) override;
    void Save(const std::string& path, const LineList& lines) override;
    bool MoveNoReplace(const std::string& from, const std::string& to) override;
    void Remove(const std::string& path) override;

    // The files of the standing directories that were read or changed; the others stand.
    const std::set<std::string>& Touched() const { return touched_; }

    // Every file held, in order of path.
    std::vector<std::string> Paths() const;
    bool Holds(const std::string& path) const;
    // The bytes saving the file writes; empty for a file not held.
    std::string Text(const std::string& path) const;

  private:
    bool InStanding(const std::string& path) const;
    void Fault(const std::string& path);
    bool IsSettled(const std::string& path) const { return settled_.count(path) != 0; }

    std::vector<std::string> standing_;
    std::set<std::string> touched_;
    std::map<std::string, std::string> settled_;
};

// Files the transfers one after another into `disk`, the stations of each in order of code.
// Throws FileError.
void ReplayTransfers(const std::vector<KeptTransfer>& transfers, ReplayDisk& disk);

}  // namespace pelerin
