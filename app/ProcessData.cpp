// The processing pass: the transfer file decoded, sorted per station and filed.
#include "app/Pelerin.h"
#include "app/UnmirroredList.h"
#include "archive/FilingJournal.h"
#include "archive/LineYear.h"
#include "decode/Sorters.h"
#include "decode/TransferReader.h"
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
// Another system's filing holds the data directory.
const char kWaitingForDirectory[] = "Venter p\xE5 databibliotek : ";

std::string LastThree(const std::string& text) {
    return text.size() <= 3 ? text : text.substr(text.size() - 3);
}

}  // namespace

bool TPelerin::LatestAhead(const LineList& lines, DateTime& latest) const {
    if (Filing.RunTime.year == 0) {
        return false;
    }
    const AheadCheck check(Filing.RunTime, AddSeconds(Filing.RunTime, ClockMargin));
    bool found = false;
    for (const std::string_view line : lines.Lines()) {
        DateTime when;
        if (check.IsAhead(line, when) && (!found || when > latest)) {
            latest = when;
            found = true;
        }
    }
    return found;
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
    Stations.Clear();
    ErrorList.Clear();
    RssiList.Clear();

    // Systems of one network may file into one data directory: each waits for the other's
    // filing to be complete, or put back, before it reads what that one changes.
    DirectoryLocks locks;
    locks.Acquire({Filing.DataDir, Filing.PrevDataDir},
                  [this](const std::string& dir) { SayWaitingFor(dir); });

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
        const SortContext context{stop,     front_end_, ComUnit,     clock_,  ErrorList,
                                  RssiList, Stations,   SystemLines, progress};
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
        NoteOutcome(ExitStatus::kStopped);
        if (exit_status_ == ExitStatus::kStopped) {
            outcome_ = "stopped twice while transfer " + DataNumber +
                       ", which the logger was told to forget, was being sorted: nothing of it "
                       "was filed; " +
                       PendingRecordName(SystemName) +
                       " records it and the next run files it first";
        }
        return;
    }

    Tally.TakeStations(Stations, ErrorList);
    // Owed to the database before anything is filed: a mirror that never comes after this pass
    // (a kill, a database away) is then made up by the next one.
    if (Database.engine != DatabaseChoice::Engine::kNone) {
        OweDirectories(SystemName, {Filing.DataDir, Filing.PrevDataDir});
    }
    // Until the pass is complete, what it changed in the archives can be put back: a run cut
    // short is undone by the next, which then files from what this one found.
    FilingJournal journal(FilingJournalName(SystemName), FilingName(DataNumber, acknowledged_));
    MonthData.UseDisk(&journal);
    MonthData.SetClockMargin(ClockMargin);
    struct PlainAgain {
        TMonthData& month_data;
        ~PlainAgain() { month_data.UseDisk(nullptr); }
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
            const std::string station_file = rawdata + station.StationCode + DataNumber + ".dat";
            station.SaveToFile(station_file);
            work_list.Clear();
            work_list.AddStrings(station);
            DateTime latest;
            const bool ahead = LatestAhead(station, latest);
            if (ahead) {
                // Nothing is dropped or changed for it: the continuity check does as it always
                // does, and the operator hears of it once per station and run.
                front_end_.AddLogLine(FormatTime(clock_.Now()) + " " + kClockAheadLog +
                                      station.StationCode + " : " + FormatDateTime(latest) +
                                      kCheckTheClock);
                filed.ahead.emplace_back(station.StationCode, latest);
            }
            MonthData.FileStation(Filing, station.StationCode, work_list, remarks);
            filed.repeated += MonthData.RepeatedLines();
            filed.remarks += remarks.Count();
            Tally.TakeRemarks(station.StationCode, remarks);
            if (RemarksPresent(remarks) || ahead) {
                AddRemarkLine("");
                AddRemarkLine(kRemarksFor + station.StationCode);
                for (const std::string_view remark : remarks.Lines()) {
                    AddRemarkLine(std::string(remark));
                }
                if (ahead) {
                    AddRemarkLine(kClockAheadRemark + FormatDateTime(latest) + kAfterTheRun +
                                  FormatDateTime(Filing.RunTime) + kCheckTheClock);
                }
                remarks.Clear();
                AddRemarkLine("");
            }
        }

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
