// libFuzzer entry: arbitrary bytes through the continuity check or the filing of a station.
#include <cstdio>
#include <cstdlib>

#include "fuzz/ArchiveTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = pelerin::CheckArchive(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "archive_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
