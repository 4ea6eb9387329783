// pelerin-encode: transfer-file bytes from a record script, for fixtures and experiments.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/encoder/RecordScript.h"
#include "tools/encoder/TransferGenerator.h"

namespace {

// Goes to standard output for --help and to standard error after an unexpected argument. The
// options are listed here by hand, so a change to the loop in main needs one here. The doubled
// backslash keeps the compiler from reading \xHH as an escape.
const char kUsage[] =
    "Usage: pelerin-encode [-o OUTPUT] [SCRIPT]\n"
    "\n"
    "Writes the transfer-file bytes that SCRIPT (or standard input) describes, one item a\n"
    "line:\n"
    "  K01 0123 14-03 09:30 +1234/1/6 -567/2/1 status=10100101\n"
    "  bytes 00 FF\n"
    "A record is station, sequence, dd-mm, hh:mm[:ss], values as sign magnitude/point/display,\n"
    "then options: status=BITS marker=HEX flags=HEX and the damage length=HEX count=HEX\n"
    "double cut=N. \"#\" starts a comment; \"\\xHH\" in the station is any byte.\n"
    "\n"
    "Usage: pelerin-encode --generate [--stations N] [--days D] [--values V] [--seed S]\n"
    "                      [--no-damage] [--shapes [--flat STATION[:V]]...] [--state FILE]\n"
    "                      [-o OUTPUT]\n"
    "\n"
    "Writes the transfer of a logger with N stations (K01 to K99, so N is 1 to 99) that\n"
    "recorded every ten minutes for D days, with a daily RSSI record per station and a few\n"
    "stray bytes. With --state the transfer starts where the one before ended (the file says\n"
    "where, as \"2026-01-01 00:00 1\": date, time, sequence number) and the file is moved on.\n"
    "The values are noise; with --shapes they are what a station shows (a temperature with\n"
    "its daily cycle, a humidity, showers of rain, a battery that drains and is changed), and\n"
    "--flat K02 (K02:3) holds K02's values (its value 3) at one reading over the last day.\n";

// False means the file could not be opened, and then the text is unchanged; an empty file is read
// as an empty text. Binary mode keeps the bytes as they are.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// Replaces the whole file. The stream is closed before it is tested, because buffered bytes may
// fail to reach the disk only then; a file that did not open also ends up as false.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// A whole number from min to max, or -1.
int Count(const char* text, int min, int max) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The test for an empty text matters where min is 0: strtol gives 0 for "" and would let it
    // pass. Trailing characters as in "12x" are refused through `end`, and a number too large for
    // long comes back as the largest long, which is above max. As -1 marks failure, min must not
    // be negative.
    return *text != '\0' && *end == '\0' && value >= min && value <= max ? static_cast<int>(value)
                                                                         : -1;
}

}  // namespace

// Reads the arguments, builds all the bytes in memory from the generator or from a script, and
// writes them last, so an input error leaves no partial output. Exit codes: 64 for a bad command
// line, 65 for a state or script that cannot be understood, 66 for a script that cannot be read,
// 74 for a failed write.
int main(int argc, char** argv) {
    std::string input_path;
    std::string output_path;
    std::string state_path;
    bool generate = false;
    pelerin::encoder::GeneratorSettings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that wants a value but stands last matches none of its branches and ends up as
        // an unexpected argument.
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "-o" && has_value) {
            output_path = argv[++i];
        } else if (arg == "--generate") {
            generate = true;
        } else if (arg == "--no-damage") {
            settings.damage = false;
        } else if (arg == "--shapes") {
            settings.shapes = true;
        } else if (arg == "--flat" && has_value) {
            pelerin::encoder::FlatStretch stretch;
            // Only the form is checked here. Whether the station and value exist has to wait until
            // the loop is over, since --stations or --values may follow.
            if (!pelerin::encoder::ReadFlatStretch(argv[++i], stretch)) {
                std::fprintf(stderr,
                             "pelerin-encode: bad --flat %s: a station such as K02, or K02:3 for "
                             "its value 3\n",
                             argv[i]);
                return 64;
            }
            settings.flat.push_back(stretch);
        } else if (arg == "--state" && has_value) {
            state_path = argv[++i];
        } else if ((arg == "--stations" || arg == "--days" || arg == "--values" ||
                    arg == "--seed") &&
                   has_value) {
            // --values may be 0 to 15, the others 1 to 1000000. SettingsProblem later narrows the
            // stations to 99 with a fuller message. A million days make 144,000,000 slots, which
            // still fit an int.
            const int value =
                Count(argv[++i], arg == "--values" ? 0 : 1, arg == "--values" ? 15 : 1000000);
            if (value < 0) {
                std::fprintf(stderr, "pelerin-encode: bad %s %s\n", arg.c_str(), argv[i]);
                return 64;
            }
            if (arg == "--stations") {
                settings.stations = value;
            } else if (arg == "--days") {
                settings.days = value;
            } else if (arg == "--values") {
                settings.values = value;
            } else {
                settings.seed = static_cast<uint32_t>(value);
            }
        } else if (input_path.empty() && (arg == "-" || arg[0] != '-')) {
            // Takes one script path; a second one is refused because the path is already set. "-"
            // stands for standard input.
            input_path = arg;
        } else {
            std::fprintf(stderr, "pelerin-encode: unexpected argument %s\n%s", arg.c_str(), kUsage);
            return 64;
        }
    }

    // Asking here turns wrong settings into a message and exit code 64; GenerateTransfer would
    // throw for them, and its call below has no handler. Without --generate the answer is ignored.
    const std::string problem = pelerin::encoder::SettingsProblem(settings);
    if (generate && !problem.empty()) {
        std::fprintf(stderr, "pelerin-encode: %s\n", problem.c_str());
        return 64;
    }

    std::string bytes;
    pelerin::encoder::GeneratorState state;
    if (generate) {
        std::string state_text;
        // A state file that cannot be opened is no error: the first run has none yet and starts
        // from the default state, 2026-01-01 00:00 with sequence 1. One that opens but does not
        // parse stops the run, so it is not overwritten.
        if (!state_path.empty() && ReadFile(state_path, state_text) && !state.Parse(state_text)) {
            std::fprintf(stderr, "pelerin-encode: %s does not say where to go on\n",
                         state_path.c_str());
            return 65;
        }
        // Moves `state` on to the slot after the transfer, which is what gets saved below.
        bytes = pelerin::encoder::GenerateTransfer(settings, state);
    }

    if (!generate) {
        std::string script;
        if (input_path.empty() || input_path == "-") {
            script.assign(std::istreambuf_iterator<char>(std::cin), {});
        } else if (!ReadFile(input_path, script)) {
            std::fprintf(stderr, "pelerin-encode: cannot read %s\n", input_path.c_str());
            return 66;
        }
        try {
            bytes = pelerin::encoder::EncodeScript(script);
        } catch (const std::invalid_argument& error) {
            std::fprintf(stderr, "pelerin-encode: %s\n", error.what());
            return 65;
        }
    }
    // Saved before the transfer is written: if this fails, nothing goes out that the next run
    // would produce again from the old state. Parse accepts the added newline.
    if (generate && !state_path.empty() && !WriteFile(state_path, state.Text() + "\n")) {
        std::fprintf(stderr, "pelerin-encode: cannot write %s\n", state_path.c_str());
        return 74;
    }

    if (output_path.empty()) {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Without the flush a failed write could stay hidden in the buffer, and the test after it
        // would report success.
        std::cout.flush();
        return std::cout ? 0 : 74;
    }
    if (!WriteFile(output_path, bytes)) {
        std::fprintf(stderr, "pelerin-encode: cannot write %s\n", output_path.c_str());
        return 74;
    }
    return 0;
}
