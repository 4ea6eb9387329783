// libFuzzer entry: arbitrary bytes as an archive line as the mirror reads it into a row.
#include <cstdio>
#include <cstdlib>

#include "fuzz/LineRowTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = pelerin::CheckLineRow(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "line_row_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
