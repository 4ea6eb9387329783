#include "app/Pelerin.h"

#include <cstring>

#include "platform/Errors.h"

namespace pelerin {

TPelerin::TPelerin(TComUnit& com_unit, TMonthData& month_data, IFrontEnd& front_end, IClock& clock,
                   std::vector<std::string> arguments)
    : ComUnit(com_unit),
      MonthData(month_data),
      front_end_(front_end),
      clock_(clock),
      arguments_(std::move(arguments)) {
    front_end_.SetExitHandler([this] { Button1Click(); });
}

void TPelerin::FormCreate() {
    try {
        Run();
    } catch (const std::exception& error) {
        PelerinException(error);
    }
}

void TPelerin::Run() {
    front_end_.SetWarning("");
    StopRequested = false;
    OverwriteWarning = false;

    ReadSystemFile(OverwriteWarning);
    if (OverwriteWarning) {
        front_end_.SetWarning("Backup filer bliver overskrevet !!!!!");
    }
    Pages.AddHeaders(SystemName);
    if (OverwriteWarning) {
        Pages.AddOverwriteWarning();
    }

    if (!ProcessOnly) {
        if (!StopRequested) {
            QuerySize();
        }
        if (!StopRequested) {
            Transfer();
        }
    }
    if (!StopRequested) {
        ProcessData();
    }

    Pages.CloseAndSave(SystemName);
    MirrorStore();
    WriteChartPage();
    if (TransferFileOpen()) {
        TransferFile.Close();
    }
    Stations.Clear();
    front_end_.RequestTerminate();
}

LoggerDownload TPelerin::Download() {
    return LoggerDownload(
        {StopRequested, ExpectedBytes, ReceivedBytes, ComUnit, front_end_, clock_, TransferFile});
}

void TPelerin::QuerySize() {
    if (Download().QuerySize() == QueryOutcome::kNoAnswer) {
        NoteOutcome(ExitStatus::kNoAnswer);
    }
}

void TPelerin::Transfer() {
    Download().Transfer(TransferFileName());
    ComUnit.StopListening();
}

void TPelerin::PelerinException(const std::exception& error) {
    front_end_.ShowMessage(BoxKind::Error, "pelerin", error.what());
    const auto* comm_error = dynamic_cast<const ECommError*>(&error);
    if (comm_error != nullptr && !device_.empty()) {
        front_end_.ShowContext(
            device_ +
            (comm_error->Code() > 0 ? std::string(": ") + std::strerror(comm_error->Code()) : ""));
    } else if (dynamic_cast<const ConvertError*>(&error) != nullptr && !reading_.empty()) {
        front_end_.ShowContext(reading_);
    }
    // An error outranks an earlier stop: the scheduler must hear that the run failed.
    if (dynamic_cast<const SystemInUse*>(&error) != nullptr) {
        exit_status_ = ExitStatus::kInUse;
    } else if (dynamic_cast<const ConvertError*>(&error) != nullptr) {
        exit_status_ = ExitStatus::kBadSystemFile;
    } else if (dynamic_cast<const FileError*>(&error) != nullptr ||
               dynamic_cast<const ECommError*>(&error) != nullptr) {
        exit_status_ = ExitStatus::kIoError;
    } else {
        exit_status_ = ExitStatus::kSoftware;
    }
    front_end_.RequestTerminate();
}

void TPelerin::FormClose() {
    ComUnit.ClosePort();
}

void TPelerin::Button1Click() {
    StopRequested = true;
    NoteOutcome(ExitStatus::kStopped);
}

void TPelerin::NoteOutcome(ExitStatus status) {
    if (exit_status_ == ExitStatus::kCompleted) {
        exit_status_ = status;
    }
}

}  // namespace pelerin
