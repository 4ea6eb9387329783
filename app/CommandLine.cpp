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
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "  --             end of options\n";

namespace {

struct FileOption {
    const char* name;
    Mode mode;
};

const FileOption kFileOptions[] = {{"--decode", Mode::kDecode}, {"--check", Mode::kCheck}};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    size_t i = 0;
    while (i < args.size() && args[i].rfind("--", 0) == 0) {
        const std::string option = args[i++];
        if (option == "--") {
            break;
        }
        if (option == "--help") {
            result.mode = Mode::kHelp;
            return result;
        }
        if (option == "--version") {
            result.mode = Mode::kVersion;
            return result;
        }
        bool known = false;
        for (const auto& file_option : kFileOptions) {
            const std::string name = file_option.name;
            if (option == name || option.rfind(name + "=", 0) == 0) {
                known = true;
                if (option == name) {
                    if (i == args.size()) {
                        result.mode = Mode::kUsageError;
                        result.error = "option " + name + " needs a file";
                        return result;
                    }
                    result.file = args[i++];
                } else {
                    result.file = option.substr(name.size() + 1);
                }
                result.mode = file_option.mode;
            }
        }
        if (!known) {
            result.mode = Mode::kUsageError;
            result.error = "unknown option " + option;
            return result;
        }
    }
    result.arguments.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return result;
}

}  // namespace pelerin
