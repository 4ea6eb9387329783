// The station archive: year archives, month files and the continuity checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/ArchiveNames.h"
#include "archive/FilingDisk.h"
#include "archive/FilingPlace.h"
#include "archive/LineYear.h"
#include "archive/SequenceCheck.h"
#include "archive/StationFiling.h"
#include "archive/YearNote.h"
#include "platform/Clock.h"
#include "text/LineList.h"

namespace pelerin {

class TMonthData {
  public:
    // The clock gives the current year, which lines without a year are read in, where the
    // filing is not told the time of its run.
    explicit TMonthData(IClock& clock) : clock_(clock), disk_(&plain_disk_) {}

    // Where the filing reads and writes from now on; the data directories as they are when
    // none is given.
    void UseDisk(FilingDisk* disk) { disk_ = disk != nullptr ? disk : &plain_disk_; }

    // Merges a station's new lines into its year archive, moves every month before the last
    // out to its month file, checks what stays and writes the archive back. `remarks` gets
    // the remarks on the lines that stay. Every file is worked out before the first of them
    // is written, and the disk is told which ones will change. Lines that lie in another
    // year than their file's name says are written down in the directory's year note.
    // Throws FileError; a file on disk is then old or new, never torn.
    void FileStation(const FilingPlace& place, const std::string& code, LineList& new_lines,
                     LineList& remarks);
    // How many of the last FileStation call's new lines its station's files held already,
    // as a transfer fetched again brings them.
    size_t RepeatedLines() const { return repeated_; }
    // What the last FileStation call met of its logger's clock, of lines that gave way and of
    // lines the check removed at a month's move-out.
    const StationFiling& LastFiling() const { return filing_; }
    // How far after the run's time a line may lie before its logger's clock counts as ahead.
    void SetClockMargin(int64_t seconds) { clock_margin_ = seconds; }

    // Clears `remarks` and fills it with the remarks on `lines`; removes duplicates and lines
    // out of time order. The last line is never examined.
    void CheckSequence(LineList& lines, LineList& remarks);

    // While held, the year notes that FileStation calls change stay in memory, where later
    // calls read them, until SaveNotes writes each once: a pass of a hundred stations at the
    // turn of the year writes its notes once, not a hundred times. Only a filing that can be
    // undone holds them, as its files are then ahead of their notes until the pass is done.
    // Letting go forgets what was not saved.
    void HoldNotes(bool hold);
    void SaveNotes();

    // The rawdata file that keeps the new lines of the next FileStation call, named where
    // lines are removed at a month's move-out.
    void KeptIn(std::string rawdata_file) { kept_in_ = std::move(rawdata_file); }

  private:
    // A file this filing will write, with its lines' tags (empty when they need none).
    struct Planned {
        std::string path;
        LineList lines;
        LineTags tags;
    };
    // What one FileStation call will write, worked out first.
    struct Plan {
        std::vector<Planned> saves;
        std::vector<std::string> removals;
        std::string move_from;
        std::string move_to;
    };
    // One FileStation call: what it was given and what it has worked out so far. Every step
    // of the call reads its state here, so nothing of one call is left for the next.
    struct StationPass {
        StationPass(const FilingPlace& at, const std::string& station, IClock& run_clock,
                    const LineList& lines, std::string rawdata_file)
            : place(at),
              code(station),
              clock(run_clock),
              new_lines(lines),
              kept_in(std::move(rawdata_file)) {}

        const FilingPlace& place;
        const std::string& code;
        // The run's own time, for the continuity check's year.
        IClock& clock;
        // The new lines, and the rawdata file that keeps them.
        const LineList& new_lines;
        std::string kept_in;
        // The year of the run's directory, which a line without a tag is of.
        int default_year = 0;
        // Years are followed line by line only where one may differ from `default_year`: at
        // the turn of the year, beside a year note, or when a line lies in another year than
        // the run's directory or under a clock fault. Otherwise no list in play carries tags.
        bool follow_years = false;
        // The new lines not yet found in a file of the station, and how many were.
        std::vector<std::string_view> unseen;
        size_t repeated = 0;
        StationFiling filing;
        Plan plan;
    };

    // The file as this filing will leave it: planned, or on disk; false when there is none.
    bool Look(StationPass& pass, const std::string& path, LineList& lines, LineTags& tags);
    static void PlanSave(StationPass& pass, const std::string& path, const LineList& lines,
                         const LineTags& tags);
    // The tags of a file's lines, from its name and its directory's note; empty unless years
    // are followed.
    LineTags TagsOf(const StationPass& pass, const std::string& path, const LineList& lines);
    YearNote& NoteOf(const std::string& dir);
    // The filed line that the new lines continue: the archive's last, or the line they repeat.
    static StationAnchor AnchorOf(const StationPass& pass, const LineList& archive,
                                  const LineTags& tags);
    // Removes the lines filed under a clock fault that a line of the right time coming after
    // them would be removed for: lines `filed` on of `list`, or one at `earliest_good`.
    void GiveWay(StationPass& pass, LineList& list, LineTags& tags, size_t filed,
                 const std::string& path, std::optional<int64_t> earliest_good);
    // The same in the month files of the months that the new lines, `filed` on, reach.
    void GiveWayInMonthFiles(StationPass& pass, const LineList& work_list, const LineTags& tags,
                             size_t filed);
    // Plans the move of the lines of `work_list`, month by month from the front, to their
    // month files until the month in `last_month` is reached. A month file that exists is
    // merged into. The files are written with the archive.
    void SplitMonths(StationPass& pass, LineList& work_list, LineTags& tags,
                     std::string first_month, const std::string& last_month);
    static void Check(StationPass& pass, LineList& lines, LineTags& tags, LineList& remarks,
                      int file_year, std::vector<RemovedLine>* removed = nullptr);
    // Says which lines the check removed from the group moved out to `path`.
    static void NoteRemoved(StationPass& pass, const std::string& path,
                            const std::vector<RemovedLine>& removed);
    static std::string RawdataKeeping(const StationPass& pass, std::string_view line);
    static int YearOf(const StationPass& pass, const LineTags& tags, size_t i);
    void PlanNotes(StationPass& pass);
    // Counts the new lines that `existing`, a file as it was before this call, holds.
    static void CountRepeated(StationPass& pass, const LineList& existing);
    // Counts those of the month files on disk of the months the new lines not yet found lie in.
    void CountRepeatedInMonthFiles(StationPass& pass);
    // Writes what the pass planned, the disk told first of every file that will change.
    void WritePlan(const Plan& plan);

    IClock& clock_;
    PlainDisk plain_disk_;
    FilingDisk* disk_;

    // What the last FileStation call found.
    size_t repeated_ = 0;
    StationFiling filing_;
    int64_t clock_margin_ = 3 * 60 * 60;
    // The rawdata file that keeps the new lines of the next call.
    std::string kept_in_;
    // The year notes of the directories looked at, as this filing will leave them.
    std::vector<std::pair<std::string, YearNote>> notes_;
    bool hold_notes_ = false;
    // The directories whose held notes changed.
    std::vector<std::string> held_changed_;
};

// The remarks of a filed station are to be shown.
inline bool RemarksPresent(const LineList& remarks) {
    return !remarks.Empty();
}

}  // namespace pelerin
