/*
 * Cuts the input into arguments, has ParseCommandLine read them, and returns in words the first
 * promise the result breaks, or an empty string. An accepted command line is read a second time
 * here, independently of the parser, and the two readings are compared field by field before the
 * rules on combined options are applied. A usage error is checked only for its message and its
 * status flag. The two option tables drive the second reading, so an option the parser gains has
 * to be added here too, or a valid command line is reported as unknown.
 */
#include "fuzz/CommandLineTarget.h"

#include <map>
#include <vector>

#include "app/CommandLine.h"
#include "watch/Duration.h"

namespace pelerin {

namespace {

constexpr size_t kMaxInput = 1024;

// The options as the usage text lists them, written out here again so that a name the parser
// mistakes shows.
const std::map<std::string, Mode> kFileOptions = {
    {"--decode", Mode::kDecode},   {"--check", Mode::kCheck},   {"--sync", Mode::kSync},
    {"--rebuild", Mode::kRebuild}, {"--export", Mode::kExport}, {"--overview", Mode::kOverview},
    {"--status", Mode::kStatus}};

// Each name leads to the member that takes its value, so one table both fills the expected
// settings and compares them with the parsed ones.
const std::map<std::string, std::string CommandLine::*> kValueOptions = {
    {"--database", &CommandLine::database},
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

// Neighbouring NULs give empty arguments: "a", NUL, NUL, "b" becomes "a", "" and "b". A final NUL
// only ends its argument and adds none, while a tail without a NUL still counts.
std::vector<std::string> Arguments(const std::string& bytes) {
    std::vector<std::string> args;
    if (bytes.empty()) {
        return args;
    }
    size_t from = 0;
    for (size_t at = bytes.find('\0'); at != std::string::npos; at = bytes.find('\0', from)) {
        args.push_back(bytes.substr(from, at - from));
        from = at + 1;
    }
    if (from < bytes.size()) {
        args.push_back(bytes.substr(from));
    }
    return args;
}

// `arg` is the option `name`, alone (its value the next argument) or as "name=value".
bool IsOption(const std::string& arg, const std::string& name, bool& alone) {
    alone = arg == name;
    // The "=" is part of the comparison, so "--from=2007" matches "--from" and "--fromage" does
    // not. "--from=" matches too, with an empty value.
    return alone || arg.compare(0, name.size() + 1, name + "=") == 0;
}

// An accepted command line: every option given reaches the settings, the last of an option
// given twice, and what no option took is the arguments.
std::string CheckAccepted(const std::vector<std::string>& args, const CommandLine& parsed) {
    CommandLine expected;
    bool ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is not a plain argument: unless "--" came before, it goes on to the options
        // and ends as an unknown one.
        if (ended || arg.empty() || arg[0] != '-') {
            expected.arguments.push_back(arg);
            continue;
        }
        if (arg == "--") {
            ended = true;
        } else if (arg == "--help" || arg == "-h" || arg == "--version" || arg == "-V") {
            // Help and the version end the reading where they stand.
            expected.mode = arg == "--help" || arg == "-h" ? Mode::kHelp : Mode::kVersion;
            // In "--sync a --help --bad" the file stays "a", the mode becomes help and "--bad" is
            // not read at all.
            break;
        } else if (arg == "--window" || arg == "--console") {
            expected.front_end =
                arg == "--window" ? FrontEndChoice::kWindow : FrontEndChoice::kConsole;
        } else if (arg == "--init") {
            expected.mode = Mode::kInit;
        } else if (arg == "--scheduled") {
            expected.scheduled = true;
        } else {
            bool known = false;
            for (const auto& [name, field] : kValueOptions) {
                bool alone = false;
                if (IsOption(arg, name, alone)) {
                    if (alone && i + 1 == args.size()) {
                        return "accepted " + name + " without its value";
                    }
                    // The next argument is the value whatever it looks like: "--station --sync"
                    // expects the station "--sync" and no change of mode. Moving the index keeps
                    // the value from being read again as an option.
                    expected.*field = alone ? args[++i] : arg.substr(name.size() + 1);
                    known = true;
                    break;
                }
            }
            for (const auto& [name, mode] : kFileOptions) {
                bool alone = false;
                // `known` keeps out an argument that a value option already took. File and mode
                // are set together, so "--sync a --export b" leaves the file "b" with the export
                // mode.
                if (!known && IsOption(arg, name, alone)) {
                    if (alone && i + 1 == args.size()) {
                        return "accepted " + name + " without its file";
                    }
                    expected.file = alone ? args[++i] : arg.substr(name.size() + 1);
                    expected.mode = mode;
                    known = true;
                }
            }
            if (!known) {
                return "accepted an unknown option: " + arg;
            }
        }
    }
    if (parsed.mode != expected.mode || parsed.file != expected.file ||
        parsed.arguments != expected.arguments || parsed.front_end != expected.front_end ||
        parsed.scheduled != expected.scheduled) {
        return "the mode, file, arguments, front end or schedule are not the command line's";
    }
    for (const auto& [name, field] : kValueOptions) {
        if (parsed.*field != expected.*field) {
            return name + " did not reach the settings";
        }
    }
    // An accepted --status shows in the mode; status_check may be set only beside a usage error.
    if (!parsed.error.empty() || parsed.status_check) {
        return "an accepted command line with a usage error";
    }

    // The reading stopped early for these two, so options given before them are exempt from the
    // rules below on readable values and fitting modes.
    if (parsed.mode == Mode::kHelp || parsed.mode == Mode::kVersion) {
        return "";
    }
    // What the settings hold is what their readers take.
    int64_t seconds = 0;
    int year = 0;
    if (parsed.mode == Mode::kInit && parsed.arguments.size() != 3) {
        return "--init accepted without NAME DEVICE DIR";
    }
    // An empty file counts as none: "--sync=" gets through the second reading with an empty name
    // and is caught here.
    if (parsed.mode != Mode::kRun && parsed.mode != Mode::kInit && parsed.file.empty()) {
        return "a mode of a file accepted without one";
    }
    if (parsed.scheduled && parsed.mode != Mode::kRun) {
        return "--scheduled accepted with another mode than a run";
    }
    if (!parsed.clock_margin.empty() && !ReadClockMargin(parsed.clock_margin, seconds)) {
        return "an unreadable --clock-margin accepted";
    }
    // Both limits follow one rule: when not empty, they need the status mode and a text
    // ReadDuration takes. The seconds read are dropped, as only success matters.
    for (const std::string* duration : {&parsed.warning, &parsed.critical}) {
        if (!duration->empty() &&
            (parsed.mode != Mode::kStatus || !ReadDuration(*duration, seconds))) {
            return "--warning or --critical accepted out of place or unreadable";
        }
    }
    if ((!parsed.station.empty() || !parsed.to.empty()) && parsed.mode != Mode::kExport) {
        return "--station or --to accepted without --export";
    }
    // With the export mode any text passes here; with the rebuild mode it must read as a year, and
    // every other mode refuses it.
    if (!parsed.from.empty() && parsed.mode != Mode::kExport &&
        (parsed.mode != Mode::kRebuild || !ReadRebuildYear(parsed.from, year))) {
        return "--from accepted without --export, or with --rebuild not a year";
    }
    return "";
}

}  // namespace

std::string CheckCommandLine(const uint8_t* data, size_t size) {
    // An oversized input counts as having kept every promise, without being parsed.
    if (size > kMaxInput) {
        return "";
    }
    const std::vector<std::string> args =
        Arguments(std::string(reinterpret_cast<const char*>(data), size));
    CommandLine parsed;
    // Bad input has to come back as a usage error, so an exception from the parser is itself
    // reported as a broken promise.
    try {
        parsed = ParseCommandLine(args);
    } catch (const std::exception& e) {
        return std::string("an exception: ") + e.what();
    }
    if (parsed.mode != Mode::kUsageError) {
        return CheckAccepted(args, parsed);
    }
    if (parsed.error.empty()) {
        return "a usage error that does not say what is wrong";
    }
    // Position does not matter here: "--status" counts even after "--" or as another option's
    // value. The 9 is the length of "--status=".
    bool status = false;
    for (const auto& arg : args) {
        status = status || arg == "--status" || arg.compare(0, 9, "--status=") == 0;
    }
    if (parsed.status_check != status) {
        return "a usage error that mistakes whether --status was asked for";
    }
    return "";
}

}  // namespace pelerin
