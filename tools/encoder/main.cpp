// pelerin-encode: transfer-file bytes from a record script, for fixtures and experiments.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/encoder/RecordScript.h"

namespace {

const char kUsage[] =
    "Usage: pelerin-encode [-o OUTPUT] [SCRIPT]\n"
    "\n"
    "Writes the transfer-file bytes that SCRIPT (or standard input) describes, one item a\n"
    "line:\n"
    "  K01 0123 14-03 09:30 +1234/1/6 -567/2/1 status=10100101\n"
    "  bytes 00 FF\n"
    "A record is station, sequence, dd-mm, hh:mm[:ss], values as sign magnitude/point/display,\n"
    "then options: status=BITS marker=HEX flags=HEX and the damage length=HEX count=HEX\n"
    "double cut=N. \"#\" starts a comment; \"\\xHH\" in the station is any byte.\n";

}  // namespace

int main(int argc, char** argv) {
    std::string input_path;
    std::string output_path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "-o" && i + 1 < argc) {
            output_path = argv[++i];
        } else if (input_path.empty() && (arg == "-" || arg[0] != '-')) {
            input_path = arg;
        } else {
            std::fprintf(stderr, "pelerin-encode: unexpected argument %s\n%s", arg.c_str(), kUsage);
            return 64;
        }
    }

    std::string script;
    if (input_path.empty() || input_path == "-") {
        script.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(input_path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "pelerin-encode: cannot read %s\n", input_path.c_str());
            return 66;
        }
        script.assign(std::istreambuf_iterator<char>(in), {});
    }

    std::string bytes;
    try {
        bytes = pelerin::encoder::EncodeScript(script);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "pelerin-encode: %s\n", error.what());
        return 65;
    }

    if (output_path.empty()) {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        return std::cout ? 0 : 74;
    }
    std::ofstream out(output_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "pelerin-encode: cannot write %s\n", output_path.c_str());
        return 74;
    }
    return 0;
}
