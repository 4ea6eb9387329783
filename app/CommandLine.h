// The command line: options first, then the system name and "P".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelerin {

enum class Mode {
    kRun,
    kHelp,
    kVersion,
    kDecode,
    kCheck,
    kInit,
    kSync,
    kRebuild,
    kExport,
    kOverview,
    kStatus,
    kUsageError
};

// Where a run shows itself: the window when a display can be opened, unless one is forced.
enum class FrontEndChoice { kAuto, kWindow, kConsole };

struct CommandLine {
    Mode mode = Mode::kRun;
    std::string file;   // for --decode, --check and --overview; the system
                        // of --sync, --rebuild, --export and --status
    std::string error;  // for a usage error
    // A usage error of a monitoring check, which says so as a plugin does (status 3).
    bool status_check = false;
    std::vector<std::string> arguments;  // the positional arguments of a run or of --init
    FrontEndChoice front_end = FrontEndChoice::kAuto;
    // The station database: --database, or the environment's PELERIN_DATABASE when empty.
    std::string database;
    // What --export writes: --station, --from and --to, empty when not given. --from also
    // gives the first year --rebuild files again, four digits.
    std::string station;
    std::string from;
    std::string to;
    // --clock-margin: hours a line may lie after the run before the logger's clock is named
    // as running ahead; empty when not given. In seconds once checked.
    std::string clock_margin;
    std::optional<int64_t> clock_margin_seconds;
    // The watch over the stations (WatchSettings.h); empty when not given.
    std::string silent_after;
    std::string flat_after;
    std::string flat_tolerance;
    std::string flat_exempt;
    std::string metrics;
    // --run-period: the period of the schedule that starts the runs; empty when not given.
    std::string run_period;
    // --scheduled: the run was started by its schedule (the packaged timer's unit, pelerin-cron),
    // not by hand.
    bool scheduled = false;
    // What --status calls silent: --warning and --critical, durations; empty when not given.
    std::string warning;
    std::string critical;
};

// The hours of --clock-margin, whole or with a fraction (0.5), 0 to 8784; false for anything
// else.
bool ReadClockMargin(const std::string& text, int64_t& seconds);

// The year of --from with --rebuild: four digits; false for anything else.
bool ReadRebuildYear(const std::string& text, int& year);

CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char kUsageText[];

}  // namespace pelerin
