#include "fuzz/SystemFileTarget.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/Pelerin.h"
#include "fuzz/ScratchDir.h"
#include "platform/Errors.h"
#include "support/FakeSerialPort.h"
#include "support/RecordingFrontEnd.h"
#include "support/TestClock.h"
#include "text/IntText.h"

namespace pelerin {

namespace {

namespace fs = std::filesystem;

// A system file is a handful of settings and a station list.
constexpr size_t kMaxInput = 2048;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a process-only run took from its system file.
struct Reading {
    bool stopped = false;
    bool not_a_number = false;  // line 5 is no whole number: the run ends on that
    std::vector<std::string> lines;
    std::string data_dir;
    std::string port;
    std::string number;
    bool discover = false;
    uint16_t year = 0;
    bool acted = false;  // opened the port or forgot that it only processes
};

Reading Read(const std::string& name) {
    TestClock clock({2006, 3, 14, 9, 30, 0});
    FakeSerialPort port{&clock};
    RecordingFrontEnd front;
    TComUnit com{port, front, clock};
    TMonthData month_data{clock};
    TPelerin pelerin(com, month_data, front, clock, {name, "P"});
    Reading reading;
    bool overwrite = false;
    try {
        pelerin.ReadSystemFile(overwrite);
    } catch (const ConvertError&) {
        reading.not_a_number = true;
    }
    reading.stopped = pelerin.StopRequested;
    reading.lines = pelerin.SystemLines.Lines();
    reading.data_dir = pelerin.Filing.DataDir;
    reading.port = pelerin.PortSetting;
    reading.number = pelerin.DataNumber;
    reading.discover = pelerin.DiscoverStations;
    reading.year = pelerin.Filing.NewYear;
    reading.acted = port.opens != 0 || !pelerin.ProcessOnly;
    return reading;
}

// The settings are the file's lines: line 1 the data directory, with the "/" that makes it a
// directory; line 2 the port; line 5 the data number; line 7 "*" for stations taken from the
// data. A run that is not stopped on the port setting or the number takes the year of the
// data number.
std::string CheckReading(const Reading& r, const std::vector<std::string>& lines) {
    if (r.acted) {
        return "a process-only run opened the port or forgot it was one";
    }
    if (lines.size() < 6) {
        return r.stopped && r.port.empty() && r.number.empty() && r.data_dir.empty()
                   ? ""
                   : "a system file of fewer than six lines was used";
    }
    if (r.lines != lines) {
        return "the system file's lines were not taken as they stand";
    }
    std::string dir = lines[0];
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    if (r.data_dir != dir || r.port != lines[1] || r.number != lines[4] ||
        r.discover != (lines.size() > 6 && lines[6] == "*")) {
        return "a setting that is not its line";
    }
    if (r.stopped) {
        // Only a port setting with a "/" before the device stops a process-only run here.
        const std::string device = lines[1].substr(0, lines[1].find(','));
        return lines[1].find('/') != std::string::npos && (device.empty() || device[0] != '/')
                   ? ""
                   : "stopped on a system file that names no system over the internet";
    }
    int32_t number = 0;
    if (r.not_a_number != !TryStrToInt(lines[4], number)) {
        return "a whole number refused on line 5, or another text taken for one";
    }
    if (!r.not_a_number && number >= 0 && number <= 99999 && r.year != number / 1000) {
        return "a year that is not the data number's";
    }
    return "";
}

// A normal run of the same file, its line 1 turned to a data directory in the scratch
// directory: the data number becomes one of the clock's year, the data directories are made,
// and the port opens on the device before the first "," at the baud rate after it, when that
// is one the port offers.
std::string CheckNormalRun(std::vector<std::string> lines, const std::string& dir) {
    const std::string data_dir = dir + "/DATA2006/";
    lines[0] = data_dir;
    TextList file{};
    file.Lines() = lines;
    file.SaveToFile(dir + "/run.bib");

    TestClock clock({2006, 3, 14, 9, 30, 0});
    FakeSerialPort port{&clock};
    RecordingFrontEnd front;
    TComUnit com{port, front, clock};
    TMonthData month_data{clock};
    TPelerin pelerin(com, month_data, front, clock, {dir + "/run"});
    bool overwrite = false;
    bool not_a_number = false;
    try {
        pelerin.ReadSystemFile(overwrite);
    } catch (const ConvertError&) {
        not_a_number = true;
    }
    const std::string& setting = lines[1];
    const size_t comma = setting.find(',');
    const std::string device = comma == std::string::npos ? "" : setting.substr(0, comma);
    const std::string baud_text = comma == std::string::npos ? setting : setting.substr(comma + 1);
    int32_t number = 0;
    int32_t baud = 0;
    if (pelerin.StopRequested) {
        return port.opens == 0 && setting.find('/') != std::string::npos
                   ? ""
                   : "a normal run stopped, or stopped after opening the port";
    }
    if (not_a_number) {
        return !TryStrToInt(lines[4], number) || !TryStrToInt(baud_text, baud)
                   ? ""
                   : "a normal run took a whole number for none";
    }
    if (!TryStrToInt(lines[4], number) || !TryStrToInt(baud_text, baud)) {
        return "a normal run read a number where there is none";
    }
    const std::string& next = pelerin.DataNumber;
    if (next.size() != 5 || next.find_first_not_of("0123456789") != std::string::npos ||
        next.compare(0, 2, "06") != 0) {
        return "a data number that is not five digits of the run's year: " + next;
    }
    if (!fs::is_directory(pelerin.Filing.DataDir + "pakdata") ||
        !fs::is_directory(pelerin.Filing.DataDir + "rawdata")) {
        return "the data directories were not made";
    }
    const bool offered = std::find(kOfferedBaudRates.begin(), kOfferedBaudRates.end(), baud) !=
                         kOfferedBaudRates.end();
    if (port.opens != 1 || port.opened_with.device_name != device ||
        port.opened_with.baud_rate != (offered ? baud : LineSettings().baud_rate)) {
        return "the port not opened on the device and baud rate of line 2: " + setting;
    }
    return "";
}

std::string CheckSystem(const std::string& bytes, const std::string& dir) {
    const std::string name = dir + "/sys";
    const std::string file = name + ".bib";
    std::ofstream(file, std::ios::binary) << bytes;
    LineList split;
    split.LoadFromText(bytes);
    const std::vector<std::string> lines(split.Lines().begin(), split.Lines().end());

    const Reading first = Read(name);
    std::string broken = CheckReading(first, lines);
    if (broken.empty() && lines.size() >= 6) {
        broken = CheckNormalRun(lines, dir);
    }
    if (!broken.empty() || first.stopped || first.not_a_number) {
        return broken;
    }
    // Written back as the end of a run writes it: the data number and the data directory in
    // their lines, every other line as it was read.
    TextList written{};
    written.Lines() = first.lines;
    written.Put(4, first.number);
    written.Put(0, first.data_dir);
    written.SaveToFile(file);
    const std::string bytes_written = ReadBytes(file);
    const Reading second = Read(name);
    broken = CheckReading(second, written.Lines());
    if (!broken.empty()) {
        return "written back: " + broken;
    }
    if (second.stopped || second.not_a_number || second.data_dir != first.data_dir ||
        second.port != first.port || second.number != first.number ||
        second.discover != first.discover || second.year != first.year) {
        return "a system file written back reads back otherwise";
    }
    written.Lines() = second.lines;
    written.SaveToFile(file);
    if (ReadBytes(file) != bytes_written) {
        return "a system file written back twice differs";
    }
    return "";
}

}  // namespace

std::string CheckSystemFile(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return "";
    }
    ScratchDir scratch("system");
    if (scratch.Path().empty()) {
        return "no scratch directory";
    }
    try {
        return CheckSystem(std::string(reinterpret_cast<const char*>(data), size), scratch.Path());
    } catch (const std::exception& e) {
        return std::string("an exception: ") + e.what();
    }
}

}  // namespace pelerin
