// Choosing the system, reading its system file, and opening the port.
#include "app/Numbering.h"
#include "app/Pelerin.h"
#include "app/Unreadable.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/TermiosSerialPort.h"
#include "text/IntText.h"

namespace pelerin {

namespace {

constexpr size_t kMinimumSystemLines = 6;
const char kRolledBack[] = "Afbrudt arkivering rulles tilbage";

// A "/" in the port setting means a system reached over the internet, unless the device
// part is a path of this machine.
bool NamesInternetSystem(const std::string& port_setting) {
    const std::string device = port_setting.substr(0, port_setting.find(','));
    return port_setting.find('/') != std::string::npos && (device.empty() || device[0] != '/');
}

}  // namespace

void TPelerin::ShowInputError(const std::string& what_to_check) {
    front_end_.ShowMessage(BoxKind::Warning, "System mangler eller findes mere end 1 .bib fil",
                           "Fejl i input");
    StopRequested = true;
    outcome_.Note(ExitStatus::kBadSystemFile, what_to_check);
}

void TPelerin::ReadSystemFile(bool& overwrite_warning) {
    overwrite_warning = false;
    const std::string system_file = ChooseSystem();
    if (system_file.empty() || !LockAndRead(system_file)) {
        return;
    }
    SettleFiling();
    if (!ServesPort(system_file) || !FilePendingTransfer()) {
        return;
    }
    reading_ = system_file + ", line 5: the number of the last transfer";
    if (ProcessOnly) {
        Filing = ProcessOnlyPlace(Filing.DataDir, DataNumber, clock_.Now());
        return;
    }
    DataNumber = NextDataNumber(DataNumber, overwrite_warning);
    reading_.clear();
    EnsureDataDirectories();
    OpenLoggerPort(system_file);
}

std::string TPelerin::ChooseSystem() {
    SystemName = "abc";
    std::vector<std::string> found;
    if (!arguments_.empty()) {
        SystemName = arguments_[0];
        // "nord.bib" for system "nord", the suffix typed out of habit, unless a system of
        // that longer name exists.
        const std::string typed = SystemName;
        if (typed.size() > 4 && typed.compare(typed.size() - 4, 4, ".bib") == 0 &&
            FileExists(typed) && !FileExists(typed + ".bib")) {
            SystemName = typed.substr(0, typed.size() - 4);
        }
    } else {
        found = FindFiles("*.bib");
        if (!found.empty()) {
            SystemName = found[0].substr(0, found[0].size() - 4);
        }
    }
    const std::string system_file = SystemName + ".bib";
    if (found.size() > 1) {
        std::string names;
        for (const std::string& name : found) {
            names += (names.empty() ? "" : ", ") + name;
        }
        ShowInputError("more than one system file in " + CurrentDirectory() + " (" + names +
                       "); name the system: pelerin NAME for NAME.bib");
        return "";
    }
    const Unreadable unreadable = SystemFileUnreadable(system_file);
    if (unreadable.NoFile()) {
        ShowInputError(arguments_.empty() && found.empty()
                           ? "no system file (NAME.bib) in " + CurrentDirectory() +
                                 "; name the system (pelerin NAME) or start where its file is"
                           : unreadable.message + " (looked for from " + CurrentDirectory() + ")");
        return "";
    }
    // One that is there but refused, as any file of the system that cannot be read.
    if (!unreadable.Readable()) {
        throw FileError(unreadable.code, "cannot read", system_file);
    }
    return system_file;
}

bool TPelerin::LockAndRead(const std::string& system_file) {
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
        ShowInputError(system_file + " has " + std::to_string(SystemLines.Count()) +
                       " lines; it needs at least 6: the data directory, the device and baud "
                       "rate, two free lines, the last data number and a free line");
        return false;
    }
    Filing.DataDir = SystemLines.Get(0);
    // Every file name is the data directory followed by a name; without its closing "/"
    // they would land beside the directory instead of in it.
    if (!Filing.DataDir.empty() && Filing.DataDir.back() != '/') {
        Filing.DataDir += '/';
    }
    return true;
}

void TPelerin::SettleFiling() {
    // A filing that was cut short is undone before anything reads the archives, whatever
    // comes next: the transfer it filed is filed again from its record, or fetched again from
    // the logger. The system file says which directories its journal may name.
    if (SettleInterruptedFiling(SystemName, Filing.DataDir,
                                [this](const std::string& dir) { SayWaitingFor(dir); })) {
        front_end_.AddLogLine(FormatTime(clock_.Now()) + " " + kRolledBack);
    }
    PortSetting = SystemLines.Get(1);
    DataNumber = SystemLines.Get(4);
    // A six-line system file has an empty station list and no "*" line.
    DiscoverStations = SystemLines.Count() > kMinimumSystemLines && SystemLines.Get(6) == "*";
}

bool TPelerin::ServesPort(const std::string& system_file) {
    if (!NamesInternetSystem(PortSetting)) {
        return true;
    }
    front_end_.ShowMessage(BoxKind::Plain, "",
                           "Programmet er KUN sat op til at hente data via internettet");
    front_end_.RequestTerminate();
    StopRequested = true;
    outcome_.Note(ExitStatus::kBadSystemFile,
                  "line 2 of " + system_file + " (" + PortSetting +
                      ") names a system reached over the internet, which pelerin does not "
                      "serve; give a serial device and its baud rate (/dev/ttyUSB0,9600)");
    return false;
}

bool TPelerin::FilePendingTransfer() {
    // A transfer that an earlier run acknowledged and did not file goes first, from what its
    // record says; in a process-only run it is the only one.
    const auto pending = LoadPendingTransfer(PendingRecordName(SystemName));
    if (!pending) {
        return true;
    }
    TakeInterruptedTransfer(*pending);
    EnsureDataDirectories();
    if (ProcessOnly) {
        return false;
    }
    ProcessData();
    if (StopRequested) {
        return false;
    }
    stage_ = Stage::kStarting;
    return true;
}

void TPelerin::OpenLoggerPort(const std::string& system_file) {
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
