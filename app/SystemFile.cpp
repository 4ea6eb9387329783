// Choosing the system, reading its system file, and opening the port.
#include "app/Pelerin.h"
#include "platform/FileSystem.h"
#include "platform/IntText.h"
#include "platform/TermiosSerialPort.h"

namespace pelerin {

namespace {

constexpr size_t kMinimumSystemLines = 6;

// A "/" in the port setting means a system reached over the internet, unless the device
// part is a path of this machine.
bool NamesInternetSystem(const std::string& port_setting) {
    const std::string device = port_setting.substr(0, port_setting.find(','));
    return port_setting.find('/') != std::string::npos && (device.empty() || device[0] != '/');
}

}  // namespace

void TPelerin::ShowInputError() {
    front_end_.ShowMessage(BoxKind::Warning, "System mangler eller findes mere end 1 .bib fil",
                           "Fejl i input");
    StopRequested = true;
    NoteOutcome(ExitStatus::kBadSystemFile);
}

void TPelerin::ReadSystemFile(bool& overwrite_warning) {
    overwrite_warning = false;
    SystemName = "abc";

    bool ambiguous = false;
    if (!arguments_.empty()) {
        SystemName = arguments_[0];
    } else {
        const std::vector<std::string> found = FindFiles("*.bib");
        if (!found.empty()) {
            SystemName = found[0].substr(0, found[0].size() - 4);
        }
        ambiguous = found.size() > 1;
    }
    const std::string system_file = SystemName + ".bib";
    if (!FileExists(system_file) || ambiguous) {
        ShowInputError();
        return;
    }
    // One run at a time per system: a second one would interleave its files with the first.
    if (!system_lock_.TryAcquire(system_file + ".lock")) {
        throw SystemInUse(system_file + " is in use by another run of pelerin");
    }
    RemoveStaleTemporaries(DirectoryOf(system_file));

    if (arguments_.size() == 2) {
        ProcessOnly = arguments_[1] == "P";
    }
    front_end_.AddLogLine(FormatDate(clock_.Now()) + " :  " + SystemName);

    SystemLines.LoadFromFile(system_file);
    if (SystemLines.Count() < kMinimumSystemLines) {
        ShowInputError();
        return;
    }
    Filing.DataDir = SystemLines.Get(0);
    // Every file name is the data directory followed by a name; without its closing "/"
    // they would land beside the directory instead of in it.
    if (!Filing.DataDir.empty() && Filing.DataDir.back() != '/') {
        Filing.DataDir += '/';
    }
    PortSetting = SystemLines.Get(1);
    DataNumber = SystemLines.Get(4);
    // A six-line system file has an empty station list and no "*" line.
    DiscoverStations = SystemLines.Count() > kMinimumSystemLines && SystemLines.Get(6) == "*";

    if (NamesInternetSystem(PortSetting)) {
        front_end_.ShowMessage(BoxKind::Plain, "",
                               "Programmet er KUN sat op til at hente data via internettet");
        front_end_.RequestTerminate();
        StopRequested = true;
        NoteOutcome(ExitStatus::kBadSystemFile);
        return;
    }

    // A transfer that an earlier run acknowledged and did not file goes first, from what its
    // record says; in a process-only run it is the only one.
    if (const auto pending = LoadPendingTransfer(PendingRecordName(SystemName))) {
        TakeInterruptedTransfer(*pending);
        if (ProcessOnly) {
            return;
        }
        EnsureDirectory(Filing.DataDir);
        EnsureDirectory(Filing.DataDir + "pakdata/");
        EnsureDirectory(Filing.DataDir + "rawdata/");
        ProcessData();
        if (StopRequested) {
            return;
        }
    }

    reading_ = system_file + ", line 5: the number of the last transfer";
    if (ProcessOnly) {
        Filing.OldYear = static_cast<uint16_t>(StrToInt(DataNumber) / 1000);
        Filing.NewYear = Filing.OldYear;
        Filing.PrevDataDir = Filing.DataDir;
        Filing.YearChanged = false;
        return;
    }

    DataNumber = NextDataNumber(DataNumber, overwrite_warning);
    reading_.clear();
    EnsureDirectory(Filing.DataDir);
    EnsureDirectory(Filing.DataDir + "pakdata/");
    EnsureDirectory(Filing.DataDir + "rawdata/");

    const size_t comma = PortSetting.find(',');
    const std::string device = comma == std::string::npos ? "" : PortSetting.substr(0, comma);
    const std::string baud_text =
        comma == std::string::npos ? PortSetting : PortSetting.substr(comma + 1);
    reading_ = system_file + ", line 2: the serial device and its baud rate";
    const int32_t baud_rate = StrToInt(baud_text);
    reading_.clear();
    if (!ComUnit.PortOpen()) {
        device_ = DevicePath(device);
        ComUnit.OpenPort(device, baud_rate, 1, 8, 'N');
    }
    ComUnit.ClearBuffer();
    ComUnit.SetDTR(true);
    ComUnit.Delay(1);
    ComUnit.SetDTR(false);
    ComUnit.SetRTS(true);
    ComUnit.Delay(1);
}

}  // namespace pelerin
