// libFuzzer entry: arbitrary bytes as the record of an acknowledged transfer as a run reads it.
#include <cstdio>
#include <cstdlib>

#include "fuzz/PendingTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = pelerin::CheckPendingRecord(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "pending_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
