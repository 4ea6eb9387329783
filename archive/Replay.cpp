/*
 * Files kept transfers again through TMonthData, with a ReplayDisk in place of the real
 * directories and a clock set to each transfer's time. The disk reads a file of a standing
 * directory into memory the first time it is asked for and notes it in touched_; from then on the
 * memory copy alone counts, and nothing is written back here. Year archives lie in the base class
 * as lines, other files in settled_ as text. Directories have to be named with StandOn before the
 * replay reaches them.
 */
#include "archive/Replay.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "archive/ArchiveNames.h"
#include "archive/MonthData.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

// The time of the transfer being filed. A transfer whose time is unknown is checked in its
// own year, so that a rebuild files it alike whenever it runs.
class TransferClock : public IClock {
  public:
    void Set(const KeptTransfer& transfer) {
        now_ = transfer.place.RunTime;
        if (now_.year == 0) {
            now_ = DateTime{CenturyYear(transfer.place.NewYear), 1, 1, 12, 0, 0};
        }
    }
    // Time stands still while a transfer is filed, and a wait returns at once.
    uint32_t TickCount() override { return 0; }
    DateTime Now() override { return now_; }
    bool Wait(uint32_t /*max_ms*/, const std::vector<int>& /*handles*/) override { return false; }

  private:
    DateTime now_;
};

// "K0126000.dat" directly in a year directory, not set aside into its rawdata/.
bool IsYearArchive(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash + 1);
    const std::string rawdata = "/rawdata/";
    // The length is tested first because the subtraction would wrap for a short path. In
    // "2026/rawdata/K0126000.dat" the name starts at 13, and the 9 characters from 4 on are
    // "/rawdata/", so the file counts as set aside.
    const bool set_aside = slash != std::string::npos && slash + 1 >= rawdata.size() &&
                           path.compare(slash + 1 - rawdata.size(), rawdata.size(), rawdata) == 0;
    return !set_aside && IsYearArchiveName(name);
}

}  // namespace

bool ReplayDisk::Stands(const std::string& dir) const {
    for (const std::string& standing : standing_) {
        if (standing == dir) {
            return true;
        }
    }
    return false;
}

bool ReplayDisk::InStanding(const std::string& path) const {
    for (const std::string& dir : standing_) {
        // A match by prefix, so files in subdirectories such as rawdata/ belong to the standing
        // directory too.
        if (path.compare(0, dir.size(), dir) == 0) {
            return true;
        }
    }
    return false;
}

void ReplayDisk::Fault(const std::string& path) {
    if (touched_.count(path) == 0 && InStanding(path)) {
        // Marked even when there is no such file, so the disk is asked once for each path.
        touched_.insert(path);
        if (FileExists(path)) {
            LineList lines;
            lines.LoadFromFile(path);
            Save(path, lines);
        }
    }
}

void ReplayDisk::StartOldArchive(const std::string& set_aside, const std::string& archive,
                                 const LineList& new_lines) {
    if (touched_.count(archive) != 0) {
        return;
    }
    touched_.insert(archive);
    // Marked but not saved under its own name: the replay finds no file there, and MoveNoReplace
    // can set the archive aside anew.
    touched_.insert(set_aside);
    LineList lines;
    if (FileExists(set_aside)) {
        lines.LoadFromFile(set_aside);
        Save(archive, lines);
        return;
    }
    if (!FileExists(archive)) {
        return;
    }
    // What stayed of the new lines is at the end, and is taken from there: filing them again
    // onto the archive that holds them would not always find them repeated (a January line
    // before a December line reads as later).
    lines.LoadFromFile(archive);
    std::unordered_map<std::string_view, int> left;
    for (const std::string_view line : new_lines.Lines()) {
        ++left[line];
    }
    LineViews& views = lines.Lines();
    std::vector<bool> taken(views.size(), false);
    // Counted from the end, so that of equal lines the later ones go. With an archive A, B, C, B
    // and new lines B, C, the last B and the C are taken; the count for B is then 0, and A, B stay
    // in their order.
    for (size_t i = views.size(); i-- > 0;) {
        const auto found = left.find(views[i]);
        if (found != left.end() && found->second > 0) {
            --found->second;
            taken[i] = true;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < views.size(); ++i) {
        if (!taken[i]) {
            views[kept++] = views[i];
        }
    }
    views.resize(kept);
    if (!views.empty()) {
        Save(archive, lines);
    }
}

bool ReplayDisk::Exists(const std::string& path) {
    Fault(path);
    return IsSettled(path) || MemoryDisk::Exists(path);
}

void ReplayDisk::Load(const std::string& path, LineList& lines) {
    Fault(path);
    if (IsSettled(path)) {
        lines.LoadFromText(settled_.at(path));
    } else {
        MemoryDisk::Load(path, lines);
    }
}

void ReplayDisk::Save(const std::string& path, const LineList& lines) {
    // Written over: what stands there need not be read.
    if (InStanding(path)) {
        // Marked before anything else could ask for the path, or a later Fault would load the old
        // file over what is saved here.
        touched_.insert(path);
    }
    if (IsYearArchive(path)) {
        settled_.erase(path);
        const auto held = Files().find(path);
        // The addresses of the first lines are compared, not their text: a different one means the
        // list no longer begins where the held one did. Both lists must have a line before front()
        // may be called.
        if (held != Files().end() && !held->second.Empty() && !lines.Empty() &&
            held->second.Lines().front().data() != lines.Lines().front().data()) {
            // Its first lines moved out: a list made afresh keeps none of their text alive,
            // which the month file holds already.
            LineList fresh;
            fresh.LoadFromText(lines.Text());
            MemoryDisk::Save(path, fresh);
        } else {
            MemoryDisk::Save(path, lines);
        }
    } else {
        // A path is held in one form only, or Paths would list it twice.
        MemoryDisk::Remove(path);
        settled_[path] = lines.Text();
    }
}

bool ReplayDisk::MoveNoReplace(const std::string& from, const std::string& to) {
    if (!Exists(from) || Exists(to)) {
        return false;
    }
    LineList lines;
    Load(from, lines);
    Remove(from);
    // Save picks the form by the new path: a year archive moved into rawdata/ is kept as text from
    // here on.
    Save(to, lines);
    return true;
}

void ReplayDisk::Remove(const std::string& path) {
    // Marks the path before it is dropped; otherwise the next Exists would bring the file back
    // from the disk.
    Fault(path);
    settled_.erase(path);
    MemoryDisk::Remove(path);
}

std::vector<std::string> ReplayDisk::Paths() const {
    std::vector<std::string> paths;
    for (const auto& [path, lines] : Files()) {
        paths.push_back(path);
    }
    for (const auto& [path, text] : settled_) {
        paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool ReplayDisk::Holds(const std::string& path) const {
    return IsSettled(path) || Files().count(path) != 0;
}

std::string ReplayDisk::Text(const std::string& path) const {
    const auto settled = settled_.find(path);
    if (settled != settled_.end()) {
        return settled->second;
    }
    const auto held = Files().find(path);
    return held != Files().end() ? held->second.Text() : std::string();
}

void ReplayTransfers(const std::vector<KeptTransfer>& transfers, ReplayDisk& disk) {
    TransferClock clock;
    TMonthData month_data(clock);
    month_data.UseDisk(&disk);
    LineList lines;
    LineList remarks;
    for (const KeptTransfer& transfer : transfers) {
        const FilingPlace& place = transfer.place;
        clock.Set(transfer);
        const bool from_standing = place.YearChanged && disk.Stands(place.PrevDataDir);
        for (const StationFile& station : transfer.stations) {
            lines.LoadFromFile(station.path);
            // Has to come before FileStation, whose first look at the archive would otherwise load
            // it with the new lines already in it. Later transfers of the same station find the
            // archive touched and go on from what the replay made of it.
            if (from_standing) {
                const std::string old_archive = YearArchiveName(station.code, place.OldYear);
                disk.StartOldArchive(place.PrevDataDir + "rawdata/" + old_archive,
                                     place.PrevDataDir + old_archive, lines);
            }
            month_data.FileStation(place, station.code, lines, remarks);
        }
    }
}

}  // namespace pelerin
