// The run: one start of the program fetches, files and reports one transfer.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/RunTally.h"
#include "archive/FilingPlace.h"
#include "archive/MonthData.h"
#include "decode/StationTable.h"
#include "download/Download.h"
#include "link/ComUnit.h"
#include "platform/ByteFile.h"
#include "platform/Clock.h"
#include "platform/ExitStatus.h"
#include "platform/FrontEnd.h"
#include "platform/RunLock.h"
#include "platform/TextList.h"
#include "report/ReportPages.h"
#include "store/Database.h"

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
             std::vector<std::string> arguments);

    // The whole run; errors end it through PelerinException.
    void FormCreate();
    void PelerinException(const std::exception& error);
    void FormClose();
    void Button1Click();

    void ReadSystemFile(bool& overwrite_warning);
    std::string NextDataNumber(std::string number, bool& overwrite_warning);
    bool CheckYear(std::string& number);
    void EnsureDirectory(const std::string& path);
    // Asks the logger for its data; the stop flag is set when it never answers.
    void QuerySize();
    // Receives the data stream into the transfer file.
    void Transfer();
    // Decodes and sorts the transfer file, writes the rawdata files, files every station,
    // writes the error and RSSI files and the summary, and rewrites the system file.
    void ProcessData();
    // "pakdata/PakData." and the last three characters of the data number.
    std::string TransferFileName() const;
    // Brings the station database into line with the archive files of the year directories
    // this run filed into, when the processing pass ran to its end (no stop before or during
    // it); a failure is reported and leaves the files as they are.
    void MirrorStore();
    // After a run that filed: writes the chart page from the station database once the mirror
    // has succeeded; otherwise says why on standard error, and the page of an earlier run
    // stays.
    void WriteChartPage();

    void AddReportLine(const std::string& text) { Pages.AddReportLine(text); }
    void AddRemarkLine(const std::string& text) { Pages.AddRemarkLine(text); }

    int ExitCode() const { return static_cast<int>(exit_status_); }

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
    TextList ErrorList;
    TextList RssiList;
    ReportPages Pages;
    bool StopRequested = false;
    bool DiscoverStations = false;
    bool ProcessOnly = false;
    int32_t ExpectedBytes = 0;
    int32_t ReceivedBytes = 0;
    StationTable Stations;
    int StationCount() const { return static_cast<int>(Stations.Count()); }
    ByteFile TransferFile;
    bool TransferFileOpen() const { return TransferFile.IsOpen(); }
    bool OverwriteWarning = false;
    // Where the filed lines are mirrored; none unless the program entry chooses one.
    DatabaseChoice Database;
    // What this run filed and refused of each station, and its remarks.
    RunTally Tally;

  private:
    void Run();
    LoggerDownload Download();
    void ShowInputError();
    // The first reason a run did not complete is the one the exit status reports.
    void NoteOutcome(ExitStatus status);

    IFrontEnd& front_end_;
    IClock& clock_;
    // Held from the moment the system file is found until the process ends.
    RunLock system_lock_;
    // Where an error came from, for the line of context under its message: the system file
    // line being read, and the serial device once it is being opened.
    std::string reading_;
    std::string device_;
    std::vector<std::string> arguments_;
    ExitStatus exit_status_ = ExitStatus::kCompleted;
    // The database is in line with the files this run filed.
    bool mirrored_ = false;
};

}  // namespace pelerin
