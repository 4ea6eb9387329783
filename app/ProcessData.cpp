// The processing pass: the transfer file decoded, sorted per station and filed.
#include "app/Pelerin.h"
#include "app/UnmirroredList.h"
#include "archive/ArchiveNames.h"
#include "archive/FilingJournal.h"
#include "archive/OldNotes.h"
#include "decode/Sorters.h"
#include "decode/StationTable.h"
#include "decode/TransferReader.h"
#include "platform/Errors.h"
#include "platform/RunLock.h"

namespace pelerin {

namespace {

// Windows-1252: \xE6 and \xE5 are the letters ae and aa.
const char kLastDataSetLine[] = "Sidste datas\xE6t fra : ";
const char kNoDataStart[] = "<FONT COLOR=\"red\">";
const char kNoDataEnd[] = "         Ingen data fra denne m\xE5lestation </FONT>";
const char kRemarksFor[] = "Bem\xE6rkninger til data fra : ";
// The clock runs ahead at ...; check the logger's clock.
const char kClockAheadLog[] = "Uret g\xE5r foran ved ";
const char kClockAheadRemark[] = "Uret g\xE5r foran : ";
const char kAfterTheRun[] = " er efter k\xF8rslen ";
const char kCheckTheClock[] = " - tjek loggerens ur";
// The clock was set back, or jumped forward: ... after ...
const char kSetBackLog[] = "Uret er stillet tilbage ved ";
const char kSetBackRemark[] = "Uret er stillet tilbage : ";
const char kJumpedLog[] = "Uret er sprunget frem ved ";
const char kJumpedRemark[] = "Uret er sprunget frem : ";
const char kAfter[] = " efter ";
// Lines dated wrongly give way: n lines ... - ... (file)
const char kGaveWayLog[] = "Fejldaterede linjer viger ved ";
const char kGaveWayRemark[] = "Fejldaterede linjer viger for linjer med rigtig tid : ";
const char kLines[] = " linjer ";
// Removed when moved to the month file ...: n lines of ..., kept in ...
const char kRemovedLog[] = "Fjernet ved flytning til ";
const char kLinesOf[] = " linjer af ";
const char kKeptIn[] = ", gemt i ";
// Another system's filing holds the data directory.
const char kWaitingForDirectory[] = "Venter p\xE5 databibliotek : ";

std::string LastThree(const std::string& text) {
    return text.size() <= 3 ? text : text.substr(text.size() - 3);
}

}  // namespace

std::vector<std::string> TPelerin::NameFiling(const std::string& code, const StationFiling& met) {
    const std::string now = FormatTime(clock_.Now()) + " ";
    std::vector<std::string> remarks;
    for (const ClockFault& fault : met.faults) {
        const std::string at = FormatDateTime(fault.at);
        switch (fault.kind) {
            case ClockFaultKind::kAhead:
                front_end_.AddLogLine(now + kClockAheadLog + code + " : " + at + kCheckTheClock);
                remarks.push_back(kClockAheadRemark + at + kAfterTheRun +
                                  FormatDateTime(Filing.RunTime) + kCheckTheClock);
                break;
            case ClockFaultKind::kSetBack:
            case ClockFaultKind::kJumpedForward: {
                const bool back = fault.kind == ClockFaultKind::kSetBack;
                const std::string when = at + kAfter + FormatDateTime(fault.after);
                front_end_.AddLogLine(now + (back ? kSetBackLog : kJumpedLog) + code + " : " +
                                      when + kCheckTheClock);
                remarks.push_back((back ? kSetBackRemark : kJumpedRemark) + when + kCheckTheClock);
                break;
            }
        }
    }
    for (const LinesGivenWay& given : met.gave_way) {
        const std::string span = std::to_string(given.lines) + kLines +
                                 FormatDateTime(given.first) + " - " + FormatDateTime(given.last);
        front_end_.AddLogLine(now + kGaveWayLog + code + " : " + span + " (" + given.file + ")");
        remarks.push_back(kGaveWayRemark + span);
    }
    for (const LinesRemoved& gone : met.removed) {
        front_end_.AddLogLine(now + kRemovedLog + gone.file + " : " + std::to_string(gone.lines) +
                              kLinesOf + code + " " + FormatDateTime(gone.first) + " - " +
                              FormatDateTime(gone.last) +
                              (gone.kept_in.empty() ? "" : kKeptIn + gone.kept_in));
    }
    return remarks;
}

void TPelerin::SayWaitingFor(const std::string& dir) {
    front_end_.AddLogLine(FormatTime(clock_.Now()) + " " + kWaitingForDirectory + dir);
}

std::string TPelerin::TransferFileName() const {
    return Filing.DataDir + "pakdata/PakData." + LastThree(DataNumber);
}

void TPelerin::ProcessData() {
    stage_ = Stage::kFiling;
    FiledTransfer filed;
    filed.number = DataNumber;
    filed.interrupted = interrupted_;
    filed.run_time = Filing.RunTime;
    LineList work_list;
    LineList remarks;
    // The pass's own: the stations sorted from the transfer, and the records refused or of the
    // radio link.
    StationTable Stations;
    LineList ErrorList;
    LineList RssiList;

    // Systems of one network may file into one data directory: each waits for the other's
    // filing to be complete, or put back, before it reads what that one changes.
    std::vector<std::string> held{Filing.DataDir, Filing.PrevDataDir};
    // Year notes of an earlier version are dated again once, before a filing reads them,
    // wherever they lie among the system's year directories.
    std::vector<YearDirectory> old_notes;
    if (!notes_redated_) {
        notes_redated_ = true;
        try {
            const std::vector<YearDirectory> years =
                YearDirectoriesOf(Filing.DataDir, CenturyYear(Filing.NewYear));
            if (HoldOldNotes(years)) {
                old_notes = years;
                for (const YearDirectory& year : years) {
                    held.push_back(year.path);
                }
            }
        } catch (const FileError&) {
            // The year directories cannot be listed: the filing goes on, and the notes are
            // dated again by a run that can.
        }
    }
    DirectoryLocks locks;
    locks.Acquire(held, [this](const std::string& dir) { SayWaitingFor(dir); });
    if (!old_notes.empty()) {
        RedateOldNotes(old_notes, settings_.clock_margin);
    }

    TransferFile.OpenRead(TransferFileName());
    // What a killed run left half saved goes before this one saves anything.
    RemoveStaleTemporaries(Filing.DataDir);
    RemoveStaleTemporaries(Filing.DataDir + "rawdata/");
    if (Filing.PrevDataDir != Filing.DataDir) {
        RemoveStaleTemporaries(Filing.PrevDataDir);
        RemoveStaleTemporaries(Filing.PrevDataDir + "rawdata/");
    }
    SortProgress progress;
    front_end_.SetProgressRange(0, 100, 1);
    filed.bytes = TransferFile.Size();
    progress.step_size = filed.bytes / 100;
    {
        TransferReader reader(TransferFile);
        // Only a transfer the logger still holds may be filed in part.
        bool never_stopped = false;
        bool& stop = acknowledged_ ? never_stopped : StopRequested;
        const SortCallbacks callbacks{[this] { front_end_.StepProgress(); },
                                      [this] { return ComUnit.ProcessMessages(); }};
        const SortContext context{stop,     callbacks, clock_,      ErrorList,
                                  RssiList, Stations,  SystemLines, progress};
        if (DiscoverStations) {
            SortFromData(reader, context);
        } else {
            SortFromList(reader, context);
        }
    }
    TransferFile.Close();

    front_end_.AddLogLine("Check af data");
    ComUnit.Delay(2);
    if (acknowledged_ && front_end_.Terminating()) {
        // Ended before anything was filed: the record stays, and the next run files it whole.
        acknowledged_ = false;
        StopRequested = true;
        outcome_.StopSaying("stopped twice while transfer " + DataNumber +
                            ", which the logger was told to forget, was being sorted: nothing of "
                            "it was filed; " +
                            PendingRecordName(SystemName) +
                            " records it and the next run files it first");
        return;
    }

    Tally.TakeStations(Stations, ErrorList);
    // Owed to the database before anything is filed: a mirror that never comes after this pass
    // (a kill, a database away) is then made up by the next one.
    if (settings_.database.engine != DatabaseChoice::Engine::kNone) {
        OweDirectories(SystemName, {Filing.DataDir, Filing.PrevDataDir});
    }
    // Until the pass is complete, what it changed in the archives can be put back: a run cut
    // short is undone by the next, which then files from what this one found.
    FilingJournal journal(FilingJournalName(SystemName), FilingName(DataNumber, acknowledged_));
    MonthData.UseDisk(&journal);
    MonthData.HoldNotes(true);
    MonthData.SetClockMargin(settings_.clock_margin);
    struct PlainAgain {
        TMonthData& month_data;
        ~PlainAgain() {
            month_data.HoldNotes(false);
            month_data.UseDisk(nullptr);
        }
    } plain_again{MonthData};
    const std::string rawdata = Filing.DataDir + "rawdata/";
    try {
        for (size_t i = 0; i < Stations.Count(); ++i) {
            const TdataList& station = Stations[i];
            if (station.Empty()) {
                ++filed.without_data;
                continue;
            }
            ++filed.stations;
            filed.lines += station.Count();
            // The rawdata file keeps every line sorted to the station, whatever filing removes.
            // No line holds a CR or LF, so the file reads back as these very lines: the working
            // list shows them instead of a second copy.
            const std::string station_file =
                rawdata + StationFileName(station.StationCode, DataNumber);
            station.SaveToFile(station_file);
            work_list.Clear();
            work_list.AddStrings(station);
            MonthData.KeptIn(station_file);
            MonthData.FileStation(Filing, station.StationCode, work_list, remarks);
            filed.repeated += MonthData.RepeatedLines();
            filed.remarks += remarks.Count();
            Tally.TakeRemarks(station.StationCode, remarks);
            // Nothing is dropped for a clock fault: the operator hears of it once per station
            // and run, of the lines that gave way and of those the check removed as their
            // month moved out.
            const StationFiling& met = MonthData.LastFiling();
            const std::vector<std::string> notes = NameFiling(station.StationCode, met);
            for (const ClockFault& fault : met.faults) {
                filed.faults.emplace_back(station.StationCode, fault);
                if (fault.kind != ClockFaultKind::kAhead &&
                    (filed.clock_jumped.empty() ||
                     filed.clock_jumped.back() != station.StationCode)) {
                    filed.clock_jumped.push_back(station.StationCode);
                }
            }
            for (const LinesGivenWay& given : met.gave_way) {
                filed.gave_way.emplace_back(station.StationCode, given);
                filed.given_way_lines += given.lines;
            }
            for (const LinesRemoved& gone : met.removed) {
                filed.removed.emplace_back(station.StationCode, gone);
                filed.removed_lines += gone.lines;
            }
            if (RemarksPresent(remarks) || !notes.empty()) {
                AddRemarkLine("");
                AddRemarkLine(kRemarksFor + station.StationCode);
                for (const std::string_view remark : remarks.Lines()) {
                    AddRemarkLine(std::string(remark));
                }
                for (const std::string& note : notes) {
                    AddRemarkLine(note);
                }
                remarks.Clear();
                AddRemarkLine("");
            }
        }

        MonthData.SaveNotes();
        filed.refused = ErrorList.Count();
        filed.error_file = rawdata + "ERR" + DataNumber + ".DAT";
        if (!ErrorList.Empty()) {
            ErrorList.SaveToFile(filed.error_file);
        }
        if (!RssiList.Empty()) {
            RssiList.SaveToFile(Filing.DataDir + "RSSI.DAT");
        }
    } catch (...) {
        // Put back at once what can be; what cannot, the journal keeps for the next run.
        try {
            RollBackFiling(FilingJournalName(SystemName),
                           SystemDirectories({Filing.DataDir, Filing.PrevDataDir}));
        } catch (const std::exception&) {
        }
        throw;
    }

    const DateTime now = clock_.Now();
    AddReportLine(kLastDataSetLine + SystemName + " " + FormatDate(now) + "  " + FormatTime(now));
    AddReportLine(" ");
    for (size_t i = 0; i < Stations.Count(); ++i) {
        const TdataList& station = Stations[i];
        if (!station.Empty()) {
            AddReportLine(std::string(station.LastLine()));
        } else {
            AddReportLine(kNoDataStart + station.StationCode + kNoDataEnd);
        }
    }

    SystemLines.Put(4, DataNumber);
    SystemLines.Put(0, Filing.DataDir);
    SystemLines.SaveToFile(SystemName + ".bib");
    if (acknowledged_) {
        ClearPendingTransfer(PendingRecordName(SystemName));
        acknowledged_ = false;
    }
    journal.Commit();
    interrupted_ = false;
    filed_.push_back(filed);
}

}  // namespace pelerin
