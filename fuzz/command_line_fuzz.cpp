// libFuzzer entry: arbitrary bytes as arguments split at NUL bytes through the command line parser.
#include <cstdio>
#include <cstdlib>

#include "fuzz/CommandLineTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = pelerin::CheckCommandLine(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "command_line_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
