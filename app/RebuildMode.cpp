/*
 * Files the kept transfers again on a ReplayDisk, compares the result with the archives on disk
 * and swaps in only the files that differ. RunRebuildMode first takes the system's run lock,
 * settles an interrupted filing and turns away while an acknowledged transfer is still unfiled.
 * RebuildFiles then works with the year directories locked, from the first file read to the last
 * swapped in. Its result steers the rest: an exit status ends the run, while -1 means that files
 * changed and the database, if there is one, must follow. A database failure leaves the rebuilt
 * archives in place.
 */
#include "app/RebuildMode.h"

#include <algorithm>

#include "app/PendingTransfer.h"
#include "app/StoreModes.h"
#include "app/Unreadable.h"
#include "archive/ArchiveChanges.h"
#include "archive/ArchiveNames.h"
#include "archive/ArchiveSwap.h"
#include "archive/FilingJournal.h"
#include "archive/KeptTransfers.h"
#include "archive/Replay.h"
#include "platform/Errors.h"
#include "platform/ExitStatus.h"
#include "platform/FileSystem.h"
#include "platform/RunLock.h"
#include "store/StoreError.h"
#include "text/IntText.h"
#include "text/TextList.h"

namespace pelerin {

namespace {

// Lines only the old files hold are listed up to this many per station; the old files stay
// whole in the folder they are kept in.
constexpr size_t kOnlyOldShown = 20;

int Status(ExitStatus status) {
    return static_cast<int>(status);
}

// Adds a plain "s" for every count but 1, so 0 gives "0 lines"; `thing` must be a word that takes
// it.
std::string Counted(size_t count, const char* thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// A new kind needs its own case here, or it is printed as an empty text.
const char* KindText(FileChange::Kind kind) {
    switch (kind) {
        case FileChange::Kind::kMade:
            return "made";
        case FileChange::Kind::kReplaced:
            return "replaced";
        case FileChange::Kind::kRemoved:
            return "removed";
    }
    return "";
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : ", ") + text;
    }
    return joined;
}

void PrintChanges(std::FILE* out, const ArchiveChanges& changes) {
    for (const StationChange& station : changes.stations) {
        std::vector<std::string> files;
        for (const FileChange& file : station.files) {
            files.push_back(file.path + " " + KindText(file.kind));
        }
        // `added` must not be negative: the cast would turn -1 into a huge count.
        std::fprintf(out, "%s: %s added, %lld removed: %s\n", station.code.c_str(),
                     Counted(static_cast<size_t>(station.added), "line").c_str(),
                     static_cast<long long>(station.removed), Joined(files).c_str());
        for (size_t i = 0; i < station.only_old.size() && i < kOnlyOldShown; ++i) {
            std::fprintf(out, "  only in the old %s: %s\n", station.only_old[i].path.c_str(),
                         station.only_old[i].line.c_str());
        }
        // With 23 such lines, 20 are printed above and this says "and 3 lines more".
        if (station.only_old.size() > kOnlyOldShown) {
            std::fprintf(out, "  and %s more that only the old files hold\n",
                         Counted(station.only_old.size() - kOnlyOldShown, "line").c_str());
        }
    }
    for (const FileChange& file : changes.files) {
        // "YEARS.DAT" has nine characters; the size test keeps a shorter path from wrapping the
        // subtraction.
        if (file.path.size() >= 9 && file.path.compare(file.path.size() - 9, 9, "YEARS.DAT") == 0) {
            std::fprintf(out, "%s %s\n", file.path.c_str(), KindText(file.kind));
        }
    }
}

// 7 March 2024, 09:05:02 gives "20240307-090502": the names sort by time and hold no colon, which
// Windows forbids in file names.
std::string FolderStamp(const DateTime& t) {
    return ZeroPad(t.year, 4) + ZeroPad(t.month, 2) + ZeroPad(t.day, 2) + "-" + ZeroPad(t.hour, 2) +
           ZeroPad(t.minute, 2) + ZeroPad(t.second, 2);
}

// Files the kept transfers again and swaps the result in where it differs. Returns the exit
// status, or -1 once files were swapped in. Throws FileError.
int RebuildFiles(const RebuildRequest& request, const TextList& system_lines, IClock& clock,
                 std::FILE* out, std::FILE* err) {
    const std::string& name = request.system_name;
    const std::string system_file = name + ".bib";
    const std::string data_dir = system_lines.Get(0);
    int32_t number = 0;
    const bool numbered = system_lines.Count() >= 5 && TryStrToInt(system_lines.Get(4), number);
    const std::vector<YearDirectory> dirs =
        YearDirectoriesOf(data_dir, numbered ? CenturyYear(NumberYear(number)) : 0);
    for (const YearDirectory& dir : dirs) {
        // Refused before anything is locked or removed: the year decides which transfers are filed
        // again, and 0 would fall before any year asked for.
        if (dir.year == 0) {
            std::fprintf(err,
                         "pelerin: %s: the year of %s is neither in its name (DATA and four "
                         "digits) nor in line 5, the number of the last transfer\n",
                         system_file.c_str(), dir.path.c_str());
            return Status(ExitStatus::kBadSystemFile);
        }
    }
    // From the first file read to the last one swapped in: the files compared must be those
    // replaced, and another system may file into the same directories.
    std::vector<std::string> locked;
    for (const YearDirectory& dir : dirs) {
        locked.push_back(dir.path);
    }
    DirectoryLocks locks;
    locks.Acquire(locked, WaitingFor(out));
    // Only under the locks, since a temporary found earlier might belong to another system's save
    // still under way.
    for (const YearDirectory& dir : dirs) {
        RemoveStaleTemporaries(dir.path);
        RemoveStaleTemporaries(dir.path + "rawdata/");
    }

    std::vector<KeptTransfer> transfers = KeptTransfers(dirs);
    // True for a transfer to leave out. With from_year 2023, one in the 2022 directory goes and
    // one in 2023 stays; with 0 every year passes. A transfer whose directory is not among `dirs`
    // is left out too.
    const auto before_from = [&](const KeptTransfer& transfer) {
        for (const YearDirectory& dir : dirs) {
            if (dir.path == transfer.place.DataDir) {
                return dir.year < request.from_year;
            }
        }
        return true;
    };
    // remove_if keeps the remaining transfers in their order, which the replay is handed and the
    // printed range of numbers relies on.
    transfers.erase(std::remove_if(transfers.begin(), transfers.end(), before_from),
                    transfers.end());
    ReplayDisk disk;
    std::vector<std::string> rebuilt;
    for (const YearDirectory& dir : dirs) {
        // Asked after the transfers were cut down, so a directory before from_year counts as
        // keeping none, even with files in its rawdata/.
        const bool keeps = std::any_of(
            transfers.begin(), transfers.end(),
            [&](const KeptTransfer& transfer) { return transfer.place.DataDir == dir.path; });
        if (keeps) {
            rebuilt.push_back(dir.path);
            continue;
        }
        // A directory with no transfer to replay cannot be made again from nothing, so it is left
        // out of `rebuilt` and thus of the comparison.
        disk.StandOn(dir.path);
        // Said only of years that were asked for; earlier ones stand because the request left them
        // out.
        if (dir.year >= request.from_year) {
            std::fprintf(out,
                         "pelerin: %s keeps no transfer in its rawdata/: its files stand as "
                         "they are\n",
                         dir.path.c_str());
        }
    }
    // Completed, not -1: with no file changed, the database step is skipped.
    if (transfers.empty()) {
        const std::string from =
            request.from_year != 0 ? " from " + std::to_string(request.from_year) + " on" : "";
        std::fprintf(out, "pelerin: no transfer to file again%s; nothing changed\n", from.c_str());
        return Status(ExitStatus::kCompleted);
    }
    std::vector<std::string> rawdata;
    for (const std::string& dir : rebuilt) {
        rawdata.push_back(dir + "rawdata/");
    }
    const std::string numbers = transfers.size() == 1
                                    ? transfers.front().number
                                    : transfers.front().number + " to " + transfers.back().number;
    std::fprintf(out, "pelerin: %s kept in %s (%s) filed again\n",
                 Counted(transfers.size(), "transfer").c_str(), Joined(rawdata).c_str(),
                 numbers.c_str());

    // The replay works on `disk`; the archives themselves are not replaced before SwapIn, so the
    // comparison still sees the old ones.
    ReplayTransfers(transfers, disk);
    const ArchiveChanges changes = CompareWithDisk(disk, rebuilt, disk.Touched());
    PrintChanges(out, changes);
    if (changes.files.empty()) {
        std::fputs("pelerin: nothing differs; no file was changed\n", out);
        return Status(ExitStatus::kCompleted);
    }
    // The clock is read once, so that the journal's name and the folder of old versions bear the
    // same stamp.
    const std::string stamp = FolderStamp(clock.Now());
    // The journal has the same file name as that of an ordinary filing, so SettleInterruptedFiling
    // finds it after a killed rebuild. Its name, such as "rebuild 20240307-090502", does not end
    // in " recorded": unless the swap was complete, it is put back without asking for a transfer's
    // record.
    const std::vector<std::string> folders =
        SwapIn(disk, changes.files, FilingJournalName(name), "rebuild " + stamp, "rebuilt-" + stamp,
               SystemDirectories({data_dir}));
    int made = 0;
    int replaced = 0;
    int removed = 0;
    for (const FileChange& file : changes.files) {
        made += file.kind == FileChange::Kind::kMade ? 1 : 0;
        replaced += file.kind == FileChange::Kind::kReplaced ? 1 : 0;
        removed += file.kind == FileChange::Kind::kRemoved ? 1 : 0;
    }
    std::fprintf(out, "pelerin: %s rebuilt: %d made, %d replaced, %d removed%s%s\n",
                 Counted(changes.files.size(), "file").c_str(), made, replaced, removed,
                 folders.empty() ? "" : "; the old versions are kept in ", Joined(folders).c_str());
    // Below zero, so that the caller can tell it from an exit status and go on to the database.
    return -1;
}

}  // namespace

int RunRebuildMode(const RebuildRequest& request, const DatabaseChoice& database, IClock& clock,
                   std::FILE* out, std::FILE* err) {
    const std::string& name = request.system_name;
    const std::string system_file = name + ".bib";
    std::string data_dir;
    // Held until the database is in line too.
    RunLock lock;
    try {
        // Looked at before the lock file is made, so a mistyped system name is answered with the
        // directory searched. A file that is there but cannot be read counts as an I/O error, not
        // as a bad system file.
        const Unreadable unreadable = SystemFileUnreadable(system_file);
        if (unreadable.NoFile()) {
            std::fprintf(err, "pelerin: %s (looked for from %s)\n", unreadable.message.c_str(),
                         CurrentDirectory().c_str());
            return Status(ExitStatus::kBadSystemFile);
        }
        if (!unreadable.Readable()) {
            throw FileError(unreadable.code, "cannot read", system_file);
        }
        if (!lock.TryAcquire(system_file + ".lock")) {
            std::fprintf(err,
                         "pelerin: %s is in use by another run of pelerin; nothing was touched, "
                         "try again later\n",
                         system_file.c_str());
            return Status(ExitStatus::kInUse);
        }
        // After the lock: a temporary here could otherwise be the system file that another run is
        // just saving.
        RemoveStaleTemporaries(DirectoryOf(system_file));
        TextList system_lines;
        if (!LoadSystemFile(system_file, err, system_lines)) {
            return Status(ExitStatus::kBadSystemFile);
        }
        data_dir = system_lines.Get(0);
        // Before any archive is compared, as a half-done filing would show up as differences.
        // Where a recorded transfer's filing is put back, its record stays and the next check ends
        // the rebuild.
        if (SettleInterruptedFiling(name, data_dir, WaitingFor(out))) {
            std::fprintf(out, "pelerin: an interrupted filing was put back first (%s)\n",
                         FilingJournalName(name).c_str());
        }
        // An acknowledged transfer that is not filed yet belongs to a run: the run files it,
        // and its rawdata file may be there already with its archives not yet in line.
        const std::string pending = PendingRecordName(name);
        // Only the presence of the record is asked for, so one that cannot be parsed stops the
        // rebuild as well.
        if (EntryExists(pending, "cannot read the record of an acknowledged transfer")) {
            std::fprintf(err,
                         "pelerin: %s records a transfer that the logger was told to forget and "
                         "that is not filed yet; a run of the system files it first (pelerin %s P "
                         "files it alone), then rebuild\n",
                         pending.c_str(), name.c_str());
            return Status(ExitStatus::kInUse);
        }

        const int status = RebuildFiles(request, system_lines, clock, out, err);
        if (status >= 0) {
            return status;
        }
    } catch (const FilingRefused& error) {
        std::fprintf(err, "pelerin: %s; %s\n", error.what(), error.Advice().c_str());
        return Status(ExitStatus::kIoError);
    } catch (const FileError& error) {
        std::fprintf(err, "pelerin: %s; the old archives stand\n", error.what());
        return Status(ExitStatus::kIoError);
    }

    if (database.engine == DatabaseChoice::Engine::kNone) {
        return Status(ExitStatus::kCompleted);
    }
    // A try of its own: the new files are in place by now, so the message above that the old
    // archives stand would be untrue here.
    try {
        PrintMirrorCounts(out, MirrorEveryYear(name, data_dir, database));
    } catch (const StoreError& error) {
        // The advice is --sync because a second rebuild would find no difference in the files and
        // return before it reached the database.
        std::fprintf(err,
                     "pelerin: the archives are rebuilt; the station database is behind: %s; "
                     "pelerin --sync %s brings it into line\n",
                     error.what(), name.c_str());
        return Status(ExitStatus::kDatabase);
    } catch (const FileError& error) {
        std::fprintf(err, "pelerin: the archives are rebuilt; the station database is behind: %s\n",
                     error.what());
        return Status(ExitStatus::kIoError);
    }
    return Status(ExitStatus::kCompleted);
}

}  // namespace pelerin
