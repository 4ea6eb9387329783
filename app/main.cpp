// pelerin: one start is one unattended transfer from a measuring-station logger.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

#include "app/CheckMode.h"
#include "app/CommandLine.h"
#include "app/DecodeMode.h"
#include "app/InitMode.h"
#include "app/OverviewMode.h"
#include "app/Pelerin.h"
#include "app/RebuildMode.h"
#include "app/RunSettings.h"
#include "app/StatusMode.h"
#include "app/StoreModes.h"
#include "app/WatchSettings.h"
#include "archive/MonthData.h"
#include "frontend/ConsoleFrontEnd.h"
#include "link/ComUnit.h"
#include "platform/Clock.h"
#include "platform/ExitStatus.h"
#include "platform/TermiosSerialPort.h"
#include "watch/Status.h"
#ifdef PELERIN_HAVE_WINDOW
#include "window/WindowFrontEnd.h"
#endif

// Each start runs one mode, whose result becomes the exit status. Modes that use no station
// database return from the switch; the others share the database choice made after it and return
// in turn, until only kRun is left to set up a front end, the serial port and TPelerin. A status
// check answers a bad command line or database with StatusLevel::kUnknown, the other modes with
// ExitStatus::kUsage.
int main(int argc, char** argv) {
    using namespace pelerin;
    const CommandLine command_line =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    RealClock clock;
    switch (command_line.mode) {
        case Mode::kHelp:
            std::fputs(kUsageText, stdout);
            return 0;
        case Mode::kVersion:
            std::printf("pelerin %s\n", PELERIN_VERSION);
            return 0;
        case Mode::kUsageError:
            if (command_line.status_check) {
                // A monitoring system shows standard output and the status alone.
                std::printf("PELERIN UNKNOWN - %s\n", command_line.error.c_str());
            }
            // The text for people goes to standard error in both cases. Only the exit value
            // differs, since a monitoring system reads it as a level.
            std::fprintf(stderr, "pelerin: %s\n%s", command_line.error.c_str(), kUsageText);
            return command_line.status_check ? static_cast<int>(StatusLevel::kUnknown)
                                             : static_cast<int>(ExitStatus::kUsage);
        case Mode::kDecode:
            return RunDecodeMode(command_line.file, stdout, stderr, clock);
        case Mode::kCheck:
            return RunCheckMode(command_line.file, stdout, stderr, clock);
        case Mode::kInit:
            return RunInitMode(command_line.arguments, stdout, stderr, clock);
        case Mode::kRun:
        case Mode::kSync:
        case Mode::kRebuild:
        case Mode::kExport:
        case Mode::kOverview:
        case Mode::kStatus:
            break;
    }
    // The station database: the option, else the environment (a unit's EnvironmentFile=),
    // else the SQLite file beside the system file.
    DatabaseChoice database = DefaultDatabase();
    const char* from_environment = std::getenv("PELERIN_DATABASE");
    // An option given as empty text counts as not given, and an unset variable becomes empty text,
    // because a std::string must not be built from a null pointer. With --database none and
    // PELERIN_DATABASE=sqlite:a.db the text is "none".
    const std::string database_text = !command_line.database.empty() ? command_line.database
                                      : from_environment != nullptr  ? from_environment
                                                                     : "";
    // Empty text keeps the default. Text that cannot be read ends the start here instead of
    // falling back to the default, which would work on a database nobody named.
    if (!database_text.empty() && !ReadDatabaseChoice(database_text, database)) {
        // The text is not empty here, so an empty option means that it came from the environment;
        // the message names the source to correct.
        std::fprintf(command_line.mode == Mode::kStatus ? stdout : stderr,
                     "%s%s names no station database: give postgresql://..., a libpq "
                     "key=value string, sqlite:FILE or none\n",
                     command_line.mode == Mode::kStatus ? "PELERIN UNKNOWN - " : "pelerin: ",
                     command_line.database.empty() ? "PELERIN_DATABASE" : "--database");
        return command_line.mode == Mode::kStatus ? static_cast<int>(StatusLevel::kUnknown)
                                                  : static_cast<int>(ExitStatus::kUsage);
    }
    if (command_line.mode == Mode::kStatus) {
        const char* silent_after = std::getenv("PELERIN_SILENT_AFTER");
        return RunStatusMode(
            {command_line.file, command_line.warning, command_line.critical,
             silent_after != nullptr ? silent_after : "", static_cast<int64_t>(std::time(nullptr))},
            database, stdout);
    }
    if (command_line.mode == Mode::kSync) {
        return RunSyncMode(command_line.file, database, stdout, stderr);
    }
    if (command_line.mode == Mode::kRebuild) {
        RebuildRequest request{command_line.file, 0};
        if (!command_line.from.empty()) {
            ReadRebuildYear(command_line.from, request.from_year);
        }
        return RunRebuildMode(request, database, clock, stdout, stderr);
    }
    if (command_line.mode == Mode::kOverview) {
        // With no database named, the overview gets an empty choice, not the default that the
        // other modes fall back to.
        return RunOverviewMode(command_line.file,
                               database_text.empty() ? DatabaseChoice{} : database, clock, stderr);
    }
    if (command_line.mode == Mode::kExport) {
        return RunExportMode(
            {command_line.file, command_line.station, command_line.from, command_line.to}, database,
            stdout, stderr);
    }

    ConsoleFrontEnd console(stdout, stderr);
    IFrontEnd* front_end = &console;
#ifdef PELERIN_HAVE_WINDOW
    // Declared outside the block below, since front_end may point at the window until main ends.
    std::unique_ptr<WindowFrontEnd> window;
    if (command_line.front_end != FrontEndChoice::kConsole) {
        std::string why_not;
        // A display that does not open is an error only when --window asked for it; otherwise the
        // run goes on with the console.
        if (OpenWindowDisplay(why_not)) {
            window = std::make_unique<WindowFrontEnd>(console);
            front_end = window.get();
        } else if (command_line.front_end == FrontEndChoice::kWindow) {
            std::fprintf(stderr, "pelerin: --window needs a display: %s\n", why_not.c_str());
            return static_cast<int>(ExitStatus::kUsage);
        }
    }
#else
    if (command_line.front_end == FrontEndChoice::kWindow) {
        std::fputs("pelerin: --window: this pelerin was built without the window\n", stderr);
        return static_cast<int>(ExitStatus::kUsage);
    }
#endif
    RunSettings settings;
    settings.database = database;
    std::string watch_error;
    // std::getenv is handed over as a function, so the reader looks up the variables itself. A
    // setting it refuses ends the start before the serial port object exists.
    if (!ReadWatchSettings(command_line, std::getenv, settings.watch, watch_error)) {
        std::fprintf(stderr, "pelerin: %s\n", watch_error.c_str());
        return static_cast<int>(ExitStatus::kUsage);
    }
    // Tests whether a margin was given, not its value, so a given 0 is taken; without one the
    // default in RunSettings stays.
    if (command_line.clock_margin_seconds) {
        settings.clock_margin = *command_line.clock_margin_seconds;
    }

    // The later objects are built from ones declared above them, and destruction runs the other
    // way, so Pelerin goes before what it was given.
    TermiosSerialPort comm1;
    TComUnit ComUnit(comm1, *front_end, clock);
    TMonthData MonthData(clock);
    TPelerin Pelerin(ComUnit, MonthData, *front_end, clock, command_line.arguments,
                     std::move(settings));
#ifdef PELERIN_HAVE_WINDOW
    if (window) {
        // Set before FormCreate, so that a close during that call can reach Pelerin.
        window->SetCloseHandler([&Pelerin] { Pelerin.FormClose(); });
    }
#endif
    Pelerin.FormCreate();
    const std::string outcome = Pelerin.Outcome();
    if (!outcome.empty()) {
        front_end->AddNotice("pelerin: " + outcome);
    }
    return Pelerin.ExitCode();
}
