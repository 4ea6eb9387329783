#include "app/CommandLine.h"

namespace pelerin {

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
    "  --window       show the run in its window (the default when a display can be opened)\n"
    "  --console      show the run on standard output and standard error only\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end of options: a system name may then begin with \"-\"\n";

namespace {

struct FileOption {
    const char* name;
    Mode mode;
};

const FileOption kFileOptions[] = {{"--decode", Mode::kDecode}, {"--check", Mode::kCheck}};

}  // namespace

namespace {

CommandLine UsageError(std::string error) {
    CommandLine result;
    result.mode = Mode::kUsageError;
    result.error = std::move(error);
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_ended || arg.empty() || arg[0] != '-') {
            if (result.mode != Mode::kRun && result.mode != Mode::kInit) {
                return UsageError("unexpected argument " + arg + " after the file of the option");
            }
            result.arguments.push_back(arg);
            continue;
        }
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
            if (result.front_end != FrontEndChoice::kAuto && result.front_end != choice) {
                return UsageError("--window and --console are one at a time");
            }
            result.front_end = choice;
            continue;
        }
        if (arg == "--init") {
            if (result.mode != Mode::kRun) {
                return UsageError("--init is a mode of its own");
            }
            result.mode = Mode::kInit;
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
        if (result.mode != Mode::kRun) {
            return UsageError("--decode and --check are one at a time");
        }
        const std::string name = matched->name;
        if (arg == name) {
            if (i + 1 == args.size()) {
                return UsageError("option " + name + " needs a file");
            }
            result.file = args[++i];
        } else {
            result.file = arg.substr(name.size() + 1);
        }
        result.mode = matched->mode;
    }
    if (result.mode == Mode::kInit && result.arguments.size() != 3) {
        return UsageError("--init needs NAME DEVICE[,BAUD] DIR");
    }
    return result;
}

}  // namespace pelerin
