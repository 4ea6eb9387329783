// libFuzzer entry: arbitrary bytes as a system file as a process-only run reads it.
#include <cstdio>
#include <cstdlib>

#include "fuzz/SystemFileTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = pelerin::CheckSystemFile(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "system_file_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
