// The run: one start of the program fetches, files and reports one transfer.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/PendingTransfer.h"
#include "app/RunOutcome.h"
#include "app/RunSettings.h"
#include "app/RunTally.h"
#include "archive/FilingPlace.h"
#include "archive/MonthData.h"
#include "download/Download.h"
#include "frontend/FrontEnd.h"
#include "link/ComUnit.h"
#include "platform/ByteFile.h"
#include "platform/Clock.h"
#include "platform/ExitStatus.h"
#include "platform/RunLock.h"
#include "report/ReportPages.h"
#include "store/Database.h"
#include "text/LineList.h"
#include "text/TextList.h"
#include "watch/Health.h"

namespace pelerin {

// Another run holds the system: this one ends at once and touches nothing.
class SystemInUse : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class TPelerin {
  public:
    // `arguments` are the positional arguments: the system name and "P".
    TPelerin(TComUnit& com_unit, TMonthData& month_data, IFrontEnd& front_end, IClock& clock,
             std::vector<std::string> arguments, RunSettings settings = {});

    // The whole run; errors end it through PelerinException.
    void FormCreate();
    void PelerinException(const std::exception& error);
    void FormClose();
    void Button1Click();

    // The start of the run, a step at a time: the system chosen, locked and read, a filing
    // that was cut short settled, a transfer that an earlier run acknowledged filed, the
    // transfer numbered and the port opened. Each step that ends the run's start says why.
    void ReadSystemFile(bool& overwrite_warning);
    std::string NextDataNumber(std::string number, bool& overwrite_warning);
    bool CheckYear(std::string& number);
    void EnsureDirectory(const std::string& path);
    // The data directory with its "pakdata/" and "rawdata/", in this order; at the turn of the
    // year then the previous one with its "rawdata/".
    void EnsureDataDirectories();
    // Asks the logger for its data; the stop flag is set when it never answers.
    void QuerySize();
    // Receives the data stream into the transfer file and acknowledges a complete one, once
    // the record that it is to be filed is on disk.
    void Transfer();
    // Decodes and sorts the transfer file, writes the rawdata files, files every station,
    // writes the error and RSSI files and the summary, and rewrites the system file. A
    // transfer the logger was told to forget is filed whole or, if the run is ended, not at
    // all: its record stays for the next run.
    void ProcessData();
    // "pakdata/PakData." and the last three characters of the data number.
    std::string TransferFileName() const;
    // Brings the station database into line with the archive files of the year directories
    // this run filed into, when the processing pass ran to its end (no stop before or during
    // it); a failure is reported and leaves the files as they are.
    void MirrorStore();
    // After a run that filed: writes the chart page from the station database once the mirror
    // has succeeded; otherwise says why beside the run log, and the page of an earlier run
    // stays.
    void WriteChartPage();

    void AddReportLine(const std::string& text) { Pages.AddReportLine(text); }
    void AddRemarkLine(const std::string& text) { Pages.AddRemarkLine(text); }

    int ExitCode() const { return static_cast<int>(outcome_.Status()); }
    // The run's last word on standard error, in English: what it filed, or what went wrong
    // and what to check.
    std::string Outcome() const;

    // The modules the run works with, created before it.
    TComUnit& ComUnit;
    TMonthData& MonthData;

    // State of the run, shared by its steps.
    // Set by the numbering, or from the system file alone in a process-only run.
    FilingPlace Filing;
    std::string PortSetting;
    std::string DataNumber;
    std::string SystemName = "abc";
    TextList SystemLines;
    ReportPages Pages;
    bool StopRequested = false;
    bool DiscoverStations = false;
    bool ProcessOnly = false;
    int32_t ExpectedBytes = 0;
    int32_t ReceivedBytes = 0;
    ByteFile TransferFile;
    bool TransferFileOpen() const { return TransferFile.IsOpen(); }
    bool OverwriteWarning = false;
    // What this run filed and refused of each station, and its remarks.
    RunTally Tally;

  private:
    void Run();
    // The steps of ReadSystemFile. The system file's name, or empty when there is none to run.
    std::string ChooseSystem();
    // Takes the system's lock and reads its file; false when it is too short.
    bool LockAndRead(const std::string& system_file);
    void SettleFiling();
    // False for a system reached over the internet, which the run does not serve.
    bool ServesPort(const std::string& system_file);
    // Files a transfer an earlier run acknowledged and did not file; false when the run's start
    // goes no further: a process-only run files it alone, and a stop ends the run.
    bool FilePendingTransfer();
    void OpenLoggerPort(const std::string& system_file);
    // After the mirror: every station judged from the database, and the figures stored.
    void JudgeStations(StationStore& store);
    // At the end of a run that held its system: the run history, with what the run judged.
    void FinishWatch();
    RunRecord RunRecordOf() const;
    // Makes the transfer an earlier run acknowledged and did not file the one to file next.
    void TakeInterruptedTransfer(const PendingTransfer& pending);
    LoggerDownload Download();
    void ShowInputError(const std::string& what_to_check);
    // On the run log: the run waits for a data directory that another system's filing holds.
    void SayWaitingFor(const std::string& dir);
    // Makes the directory of a new year; one that cannot be made is said, and made with its
    // parents by EnsureDataDirectories.
    void MakeYearDirectory(const std::string& year_dir);
    std::string ErrorOutcome(const std::exception& error) const;
    std::string StopOutcome() const;
    std::string Summary() const;

    IFrontEnd& front_end_;
    IClock& clock_;
    const RunSettings settings_;
    // Held from the moment the system file is found until the process ends.
    RunLock system_lock_;
    // Where an error came from, for the line of context under its message: the system file
    // line being read, and the serial device once it is being opened.
    std::string reading_;
    std::string device_;
    std::vector<std::string> arguments_;
    // The transfer to be filed has been acknowledged to the logger: its record is on disk.
    bool acknowledged_ = false;
    // It is one that an earlier run acknowledged and did not file.
    bool interrupted_ = false;

    // Where the run is, so an error can say what it left undone.
    enum class Stage { kStarting, kFetching, kFiling, kFinishing };
    Stage stage_ = Stage::kStarting;
    RunOutcome outcome_;
    // The acknowledgment under way when an error came: its record being saved, or "O" sent.
    enum class Acknowledging { kNo, kRecording, kSendingO };
    Acknowledging acknowledging_ = Acknowledging::kNo;
    // The station database could not be brought into line with the files.
    bool mirror_failed_ = false;
    // The year notes an earlier version wrote were dated again.
    bool notes_redated_ = false;
    uint32_t start_tick_ = 0;
    // What each processing pass of the run filed, in order.
    struct FiledTransfer {
        std::string number;
        bool interrupted = false;
        int64_t bytes = 0;
        size_t stations = 0;
        size_t without_data = 0;
        size_t lines = 0;
        // Of `lines`, those the station's files held already (a transfer fetched again).
        size_t repeated = 0;
        size_t refused = 0;
        std::string error_file;
        size_t remarks = 0;
        // By station: the faults of its logger's clock, the lines filed under one that gave
        // way, and the lines the check removed as a month moved out.
        std::vector<std::pair<std::string, ClockFault>> faults;
        std::vector<std::pair<std::string, LinesGivenWay>> gave_way;
        std::vector<std::pair<std::string, LinesRemoved>> removed;
        // The stations whose logger's clock the filing found set back, reset or jumped forward.
        std::vector<std::string> clock_jumped;
        // How many lines were removed at a month's move-out, and how many gave way.
        size_t removed_lines = 0;
        size_t given_way_lines = 0;
        DateTime run_time;
    };
    // Says on the run log what a station's filing met beyond its remarks; returns the lines
    // for its part of the remarks page.
    std::vector<std::string> NameFiling(const std::string& code, const StationFiling& met);
    // The last line's clauses on what a filing met of its loggers' clocks.
    static std::string ClockClauses(const FiledTransfer& t);
    std::vector<FiledTransfer> filed_;
    // The database is in line with the files this run filed.
    bool mirrored_ = false;
    // The health of the stations, when the run judged them.
    std::optional<std::vector<StationHealth>> health_;
    // Unix seconds of the run's start.
    int64_t started_ = 0;
};

}  // namespace pelerin
