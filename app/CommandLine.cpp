/*
 * Turns the program's argument words into one CommandLine, in which a refusal is an ordinary
 * result with mode kUsageError and a message. ParseCommandLine hands the words to ParseArguments,
 * which reads them once from left to right and lets TakeValue step the shared index over an
 * option's value. The two tables decide which option fills which field or picks which mode. Rules
 * that depend on the whole line, such as which options go with which mode, are checked after that
 * pass, because the mode may be named after the options it governs.
 */
#include "app/CommandLine.h"

#include <algorithm>

#include "watch/Duration.h"

namespace pelerin {

// Written by hand, not built from the tables below, so a new option has to be added here as well
// as where it is parsed.
const char kUsageText[] =
    "Usage: pelerin [options] [SYSTEM [P]]\n"
    "\n"
    "Fetches the recorded data of a measuring-station logger over a serial line and files it.\n"
    "SYSTEM names the system file SYSTEM.bib; without it the one .bib file of the current\n"
    "directory is used. A second argument P processes the transfer file already on disk.\n"
    "\n"
    "Options:\n"
    "  --decode FILE  print the decoded lines of a transfer file and exit\n"
    "  --check FILE   print the continuity remarks of a station file and exit\n"
    "                 (one of the two; --decode=FILE and --check=FILE work too)\n"
    "  --init NAME DEVICE[,BAUD] DIR\n"
    "                 write a starter system file NAME.bib for the logger on DEVICE (9600\n"
    "                 baud unless given), its data in DIR/DATA<year>/, and exit\n"
    "  --sync SYSTEM  bring the station database into line with every year directory of\n"
    "                 the system\n"
    "  --rebuild SYSTEM [--from YEAR]\n"
    "                 file the transfers kept in the year directories' rawdata/ again into\n"
    "                 fresh archives, month files and year notes, report what differs and\n"
    "                 swap the new files in, the old ones kept aside; from YEAR on only\n"
    "  --export SYSTEM [--station CODE] [--from DATE] [--to DATE]\n"
    "                 write the system's readings from the station database as CSV\n"
    "                 (DATE is YYYY-MM-DD, optionally with HH:MM or HH:MM:SS)\n"
    "  --status SYSTEM [--warning DURATION] [--critical DURATION]\n"
    "                 check as a monitoring plugin (Nagios, Icinga, Zabbix, Checkmk) that the\n"
    "                 system's stations report and its runs come, from the station database;\n"
    "                 a station is WARNING when its last line is older than --warning\n"
    "                 (default 6h, or PELERIN_SILENT_AFTER), CRITICAL past --critical\n"
    "                 (default 24h); DURATION is 90s, 30m, 6h, 2d, 1d12h or seconds;\n"
    "                 exits 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN\n"
    "  --overview FILE\n"
    "                 write a page over every system and station of the station database\n"
    "                 that --database or PELERIN_DATABASE names\n"
    "  --database URL the station database: postgresql://..., a libpq key=value string,\n"
    "                 sqlite:FILE, or none (default: SYSTEM.sqlite beside the system file;\n"
    "                 the environment's PELERIN_DATABASE when the option is not given)\n"
    "  --clock-margin HOURS\n"
    "                 how far after the run a line may be dated before the run says that the\n"
    "                 logger's clock runs ahead (default 3)\n"
    "  --silent-after DURATION\n"
    "                 a station without a line for longer is silent (default 6h; DURATION\n"
    "                 is 90s, 30m, 6h, 2d or seconds)\n"
    "  --flat-after DURATION\n"
    "                 a value that has not moved for this long is flat (default 12h)\n"
    "  --flat-tolerance NUMBER\n"
    "                 how far a flat value may stray (default 0)\n"
    "  --flat-exempt \"K03:2 K07\"\n"
    "                 values never called flat: value 2 of K03, every value of K07\n"
    "  --metrics DIR  write the run's and the stations' figures for Prometheus into DIR\n"
    "                 (node_exporter's textfile collector directory)\n"
    "  --scheduled    the run was started by its schedule (a timer or cron), not by hand: the\n"
    "                 usual interval of the runs is that schedule's period\n"
    "  --run-period DURATION\n"
    "                 the period of the schedule that starts the runs (default 3h, the\n"
    "                 packaged timer's)\n"
    "  --window       show the run in its window (the default when a display can be opened)\n"
    "  --console      show the run on standard output and standard error only\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end of options: a system name may then begin with \"-\"\n";

namespace {

// An option that picks the mode and takes one value, which ends up in CommandLine::file whether it
// names a file or a system.
struct FileOption {
    const char* name;
    Mode mode;
};

// A new entry whose value is a system also has to join the condition in ParseArguments that words
// the "needs a system" message.
const FileOption kFileOptions[] = {{"--decode", Mode::kDecode}, {"--check", Mode::kCheck},
                                   {"--sync", Mode::kSync},     {"--rebuild", Mode::kRebuild},
                                   {"--export", Mode::kExport}, {"--overview", Mode::kOverview},
                                   {"--status", Mode::kStatus}};

// Options that take a value and set a field.
struct ValueOption {
    const char* name;
    // A pointer to member, so that one loop in ParseArguments can store the value of each of these
    // options.
    std::string CommandLine::*field;
};

// The texts are kept as typed. Of these, ParseArguments checks the form of --clock-margin,
// --warning, --critical and, with --rebuild, --from; the others pass through unread. An option
// given twice keeps its last value.
const ValueOption kValueOptions[] = {{"--database", &CommandLine::database},
                                     {"--station", &CommandLine::station},
                                     {"--from", &CommandLine::from},
                                     {"--to", &CommandLine::to},
                                     {"--clock-margin", &CommandLine::clock_margin},
                                     {"--silent-after", &CommandLine::silent_after},
                                     {"--flat-after", &CommandLine::flat_after},
                                     {"--flat-tolerance", &CommandLine::flat_tolerance},
                                     {"--flat-exempt", &CommandLine::flat_exempt},
                                     {"--metrics", &CommandLine::metrics},
                                     {"--run-period", &CommandLine::run_period},
                                     {"--warning", &CommandLine::warning},
                                     {"--critical", &CommandLine::critical}};

// "--name VALUE" or "--name=VALUE": true when `arg` is the option; `value` empty when the
// value is missing.
bool TakeValue(const std::string& name, const std::vector<std::string>& args, size_t& i,
               std::string& value, bool& missing) {
    const std::string& arg = args[i];
    if (arg == name) {
        // The next word is the value whatever it looks like: "--station --from" makes "--from" the
        // station. Moving i onto the value lets the caller's loop go on behind it.
        missing = i + 1 == args.size();
        value = missing ? "" : args[++i];
        return true;
    }
    // The "=" is part of the match, so a longer option that merely begins with the same name is
    // not taken for this one. "--to=2026-01-01" gives "2026-01-01"; "--to=" gives an empty value
    // with missing false, so the caller has to test for both.
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        missing = false;
        return true;
    }
    // No match leaves value as it was; the caller passes the field itself, which may already hold
    // what an earlier word set.
    return false;
}

}  // namespace

namespace {

// Starts from a fresh CommandLine, so whatever was read before the error is dropped along with the
// mode.
CommandLine UsageError(std::string error) {
    CommandLine result;
    result.mode = Mode::kUsageError;
    result.error = std::move(error);
    return result;
}

}  // namespace

// Works in whole tenths of an hour, without floating point: "0.5" is 0 hours and 5 tenths, 1800
// seconds. Use seconds only after true, since a margin such as 8784.5 is stored before it is
// refused.
bool ReadClockMargin(const std::string& text, int64_t& seconds) {
    constexpr int64_t kMaxHours = 8784;  // a leap year
    int64_t whole = 0;
    int64_t tenths = 0;
    size_t at = 0;
    // Stopping once the limit is passed keeps a long row of digits from overflowing: whole never
    // exceeds 87849.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && whole <= kMaxHours) {
        whole = whole * 10 + (text[at++] - '0');
    }
    // No leading digit means an empty text or one such as "-1" or ".5"; all are refused.
    if (at == 0 || whole > kMaxHours) {
        return false;
    }
    // What follows the digits must be a point and exactly one digit, so "3.", "0.25" and "3h"
    // fail. The length is compared before the digit is read, which keeps the index inside the
    // text.
    if (at < text.size()) {
        // One decimal is plenty for a margin of hours.
        if (text[at] != '.' || at + 2 != text.size() || text[at + 1] < '0' || text[at + 1] > '9') {
            return false;
        }
        tenths = text[at + 1] - '0';
    }
    // A tenth of an hour is 360 seconds: "3.5" gives 10800 + 1800 = 12600.
    seconds = whole * 3600 + tenths * 360;
    // The loop bounds only the whole hours; this also refuses 8784.1 to 8784.9, while 8784 and
    // 8784.0 pass.
    return seconds <= kMaxHours * 3600;
}

bool ReadRebuildYear(const std::string& text, int& year) {
    // With exactly four digits std::stoi can neither throw nor overflow, and year is left
    // untouched on false.
    if (text.size() != 4 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    year = std::stoi(text);
    return true;
}

namespace {

// The first error ends the reading, and so does help or version: "--help --bogus" shows the help,
// "--bogus --help" is a usage error.
CommandLine ParseArguments(const std::vector<std::string>& args) {
    CommandLine result;
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty word counts as a positional argument, while a lone "-" goes on as an option and
        // is refused as unknown.
        if (options_ended || arg.empty() || arg[0] != '-') {
            // Only a run and --init take positional arguments. The other modes have their one
            // value in file by now, so "--check a.txt nord" stops here.
            if (result.mode != Mode::kRun && result.mode != Mode::kInit) {
                return UsageError("unexpected argument " + arg + " after the file of the option");
            }
            result.arguments.push_back(arg);
            continue;
        }
        // Tested before the check for options after the system name, so "nord -- P" is accepted.
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // A system name that begins with "-" would leave pages such as "-h.html" behind; such a
        // name goes after "--".
        if (!result.arguments.empty()) {
            return UsageError("option " + arg + " after the system name");
        }
        if (arg == "--help" || arg == "-h") {
            result.mode = Mode::kHelp;
            return result;
        }
        if (arg == "--version" || arg == "-V") {
            result.mode = Mode::kVersion;
            return result;
        }
        if (arg == "--window" || arg == "--console") {
            const FrontEndChoice choice =
                arg == "--window" ? FrontEndChoice::kWindow : FrontEndChoice::kConsole;
            // Repeating the same choice is harmless; only the two together are refused.
            if (result.front_end != FrontEndChoice::kAuto && result.front_end != choice) {
                return UsageError("--window and --console are one at a time");
            }
            result.front_end = choice;
            continue;
        }
        if (arg == "--scheduled") {
            result.scheduled = true;
            continue;
        }
        if (arg == "--init") {
            // Refuses --init after another mode option and also a second --init. A mode option
            // that follows --init is caught further down, where the mode must still be kRun.
            if (result.mode != Mode::kRun) {
                return UsageError("--init is a mode of its own");
            }
            result.mode = Mode::kInit;
            continue;
        }
        bool value_option = false;
        for (const auto& option : kValueOptions) {
            bool missing = false;
            if (TakeValue(option.name, args, i, result.*option.field, missing)) {
                // Refusing "--station=" like a missing value keeps a rule the later checks rely
                // on: an empty field means the option was not given.
                if (missing || (result.*option.field).empty()) {
                    return UsageError(std::string("option ") + option.name + " needs a value");
                }
                value_option = true;
                break;
            }
        }
        if (value_option) {
            continue;
        }
        const FileOption* matched = nullptr;
        for (const auto& file_option : kFileOptions) {
            const std::string name = file_option.name;
            if (arg == name || arg.rfind(name + "=", 0) == 0) {
                matched = &file_option;
            }
        }
        if (matched == nullptr) {
            return UsageError("unknown option " + arg);
        }
        // The same option twice is refused too, as the first one has already changed the mode.
        if (result.mode != Mode::kRun) {
            return UsageError(
                "--decode and --check, like --sync, --rebuild, --export, --overview and --status, "
                "are one at a time");
        }
        const std::string name = matched->name;
        const std::string needs =
            "option " + name +
            (matched->mode == Mode::kSync || matched->mode == Mode::kRebuild ||
                     matched->mode == Mode::kExport || matched->mode == Mode::kStatus
                 ? " needs a system"
                 : " needs a file");
        if (arg == name) {
            if (i + 1 == args.size()) {
                return UsageError(needs);
            }
            result.file = args[++i];
        } else {
            result.file = arg.substr(name.size() + 1);
        }
        // "--decode=" is a value left out, not a file named "".
        if (result.file.empty()) {
            return UsageError(needs);
        }
        // Set only once file is known not to be empty, so a result in one of these modes has its
        // file or system name.
        result.mode = matched->mode;
    }
    if (result.mode == Mode::kInit && result.arguments.size() != 3) {
        return UsageError("--init needs NAME DEVICE[,BAUD] DIR");
    }
    // Receives the durations only to check their form; the result keeps the texts.
    int64_t seconds = 0;
    if ((!result.warning.empty() || !result.critical.empty()) && result.mode != Mode::kStatus &&
        result.mode != Mode::kUsageError) {
        return UsageError("--warning and --critical go with --status");
    }
    if ((!result.warning.empty() && !ReadDuration(result.warning, seconds)) ||
        (!result.critical.empty() && !ReadDuration(result.critical, seconds))) {
        return UsageError(
            "--warning and --critical take a duration such as 90s, 30m, 6h, 2d, 1d12h or plain "
            "seconds");
    }
    if (result.scheduled && result.mode != Mode::kRun) {
        return UsageError("--scheduled goes with a run");
    }
    int64_t margin = 0;
    // Checked in whatever mode was chosen. The optional tells a margin of 0 from one that was not
    // given.
    if (!result.clock_margin.empty()) {
        if (!ReadClockMargin(result.clock_margin, margin)) {
            return UsageError("--clock-margin takes hours from 0 to 8784, such as 3 or 0.5");
        }
        result.clock_margin_seconds = margin;
    }
    // Needs its own branch, which returns before the filter check below: --from is a year here,
    // and that check would refuse it outside --export.
    if (result.mode == Mode::kRebuild) {
        int year = 0;
        if (!result.station.empty() || !result.to.empty()) {
            return UsageError("--station and --to go with --export");
        }
        if (!result.from.empty() && !ReadRebuildYear(result.from, year)) {
            return UsageError("--from with --rebuild takes a year of four digits, such as 2026");
        }
        return result;
    }
    const bool filtered = !result.station.empty() || !result.from.empty() || !result.to.empty();
    if (filtered && result.mode != Mode::kExport && result.mode != Mode::kUsageError) {
        return UsageError("--station, --from and --to go with --export, and --from with --rebuild");
    }
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result = ParseArguments(args);
    if (result.mode == Mode::kUsageError) {
        // Looks through the words themselves, because the error may come before --status is
        // reached, as in "--bogus --status nord", and UsageError keeps no mode.
        result.status_check = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
            return arg == "--status" || arg.rfind("--status=", 0) == 0;
        });
    }
    return result;
}

}  // namespace pelerin
