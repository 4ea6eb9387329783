/*
 * Drives one run from its start to the exit status. FormCreate calls Run, which reads the system
 * file, fetches, files and writes the pages in a fixed order, and hands any standard exception to
 * PelerinException. A stop only sets `StopRequested`, which Run looks at between its steps; once
 * the logger has been told to forget the data, `acknowledged_` outweighs it. `stage_` and
 * `acknowledging_` are moved on before the step they name, so that ErrorOutcome can tell what a
 * failure left undone.
 */
#include "app/Pelerin.h"

#include <cstring>

#include "platform/Errors.h"
#include "platform/FaultPoint.h"

namespace pelerin {

namespace {

// Windows-1252: \xF8 is the letter o with stroke.
const char kInterruptedTransfer[] = "Afbrudt overf\xF8rsel ";

}  // namespace

TPelerin::TPelerin(TComUnit& com_unit, TMonthData& month_data, IFrontEnd& front_end, IClock& clock,
                   std::vector<std::string> arguments, RunSettings settings)
    : ComUnit(com_unit),
      MonthData(month_data),
      front_end_(front_end),
      clock_(clock),
      settings_(std::move(settings)),
      arguments_(std::move(arguments)) {
    // The handler holds a bare `this`, so the object must stay in place for as long as the front
    // end may call it.
    front_end_.SetExitHandler([this] { Button1Click(); });
}

void TPelerin::FormCreate() {
    try {
        Run();
    } catch (const std::exception& error) {
        PelerinException(error);
    }
    // Reached after a failed run as well as a good one, when the outcome has been settled.
    FinishWatch();
}

void TPelerin::Run() {
    start_tick_ = clock_.TickCount();
    started_ = LocalSeconds(clock_.Now());
    front_end_.SetWarning("");
    StopRequested = false;
    OverwriteWarning = false;

    ReadSystemFile(OverwriteWarning);
    if (OverwriteWarning) {
        front_end_.SetWarning("Backup filer bliver overskrevet !!!!!");
    }
    // A run that filed an interrupted transfer first has its headers above that one's lines.
    if (!Pages.HasHeaders()) {
        Pages.AddHeaders(SystemName);
    }
    if (OverwriteWarning) {
        Pages.AddOverwriteWarning();
    }

    if (!ProcessOnly) {
        stage_ = Stage::kFetching;
        if (!StopRequested) {
            QuerySize();
        }
        // Asked again, because QuerySize sets the flag itself when the logger never answers.
        if (!StopRequested) {
            Transfer();
        }
    }
    // Once "O" has gone out, a stop no longer skips the filing.
    if (!StopRequested || acknowledged_) {
        ProcessData();
    }

    stage_ = Stage::kFinishing;
    Pages.CloseAndSave(SystemName);
    // The mirror must precede the chart page, which is drawn from the database and only once that
    // agrees with the files.
    MirrorStore();
    WriteChartPage();
    if (TransferFileOpen()) {
        TransferFile.Close();
    }
    front_end_.RequestTerminate();
}

LoggerDownload TPelerin::Download() {
    return LoggerDownload(
        {StopRequested, ExpectedBytes, ReceivedBytes, ComUnit, front_end_, clock_, TransferFile});
}

void TPelerin::QuerySize() {
    if (Download().QuerySize() == QueryOutcome::kNoAnswer) {
        const size_t comma = PortSetting.find(',');
        // Everything after the first comma: "1,9600" gives "9600", and a setting without a comma
        // gives an empty text.
        const std::string baud = comma == std::string::npos ? "" : PortSetting.substr(comma + 1);
        outcome_.Note(ExitStatus::kNoAnswer,
                      "the logger on " + device_ +
                          " did not answer six size queries; check its power, the cable and the "
                          "baud rate (" +
                          baud + " in " + SystemName + ".bib)");
    }
}

void TPelerin::Transfer() {
    LoggerDownload download = Download();
    if (download.Transfer(TransferFileName()) == TransferEnd::kComplete) {
        const std::string record = PendingRecordName(SystemName);
        MarkFaultStage();
        acknowledging_ = Acknowledging::kRecording;
        // Size and digest go into the record so that a later run can check the file on disk
        // against them before filing it.
        SavePendingTransfer(record, {DataNumber, Filing,
                                     PendingTransfer::ReceivedFile{TransferFile.Written(),
                                                                   TransferFile.WrittenDigest()}});
        acknowledging_ = Acknowledging::kSendingO;
        // If this throws, `acknowledging_` stays at kSendingO and the record stays on disk.
        // ErrorOutcome relies on both, since the logger may have received the "O".
        acknowledged_ = download.Acknowledge();
        acknowledging_ = Acknowledging::kNo;
        if (!acknowledged_) {
            // The logger keeps the data; the next run fetches it again.
            ClearPendingTransfer(record);
        }
    }
    ComUnit.StopListening();
}

void TPelerin::TakeInterruptedTransfer(const PendingTransfer& pending) {
    DataNumber = pending.DataNumber;
    Filing = pending.Place;
    // Set before the check below, which may throw: the error is then told as one about a transfer
    // whose only trace is the record.
    acknowledged_ = true;
    CheckRecordedTransferFile(pending, PendingRecordName(SystemName), TransferFileName());
    interrupted_ = true;
    front_end_.AddLogLine(FormatTime(clock_.Now()) + " " + kInterruptedTransfer + DataNumber +
                          " arkiveres");
    if (!Pages.HasHeaders()) {
        Pages.AddHeaders(SystemName);
    }
    AddReportLine(kInterruptedTransfer + DataNumber + ":");
}

void TPelerin::PelerinException(const std::exception& error) {
    front_end_.ShowMessage(BoxKind::Error, "pelerin", error.what());
    const auto* comm_error = dynamic_cast<const ECommError*>(&error);
    if (comm_error != nullptr && !device_.empty()) {
        // The system's own reason is added only for a positive error code; otherwise the device
        // stands alone.
        front_end_.ShowContext(
            device_ +
            (comm_error->Code() > 0 ? std::string(": ") + std::strerror(comm_error->Code()) : ""));
    } else if (dynamic_cast<const ConvertError*>(&error) != nullptr && !reading_.empty()) {
        front_end_.ShowContext(reading_);
    }
    // An error outranks an earlier stop: the scheduler must hear that the run failed.
    ExitStatus status = ExitStatus::kSoftware;
    if (dynamic_cast<const SystemInUse*>(&error) != nullptr) {
        status = ExitStatus::kInUse;
    } else if (dynamic_cast<const ConvertError*>(&error) != nullptr) {
        status = ExitStatus::kBadSystemFile;
    } else if (dynamic_cast<const FileError*>(&error) != nullptr ||
               dynamic_cast<const ECommError*>(&error) != nullptr) {
        status = ExitStatus::kIoError;
    }
    // ErrorOutcome reads the run's state as the error left it, so nothing above may change
    // `stage_` or the acknowledgment.
    outcome_.Fail(status, ErrorOutcome(error));
    front_end_.RequestTerminate();
}

void TPelerin::FormClose() {
    ComUnit.ClosePort();
}

// Noted without a text, so that StopOutcome can word it at the end from what was really filed.
void TPelerin::Button1Click() {
    StopRequested = true;
    outcome_.Note(ExitStatus::kStopped);
}

}  // namespace pelerin
