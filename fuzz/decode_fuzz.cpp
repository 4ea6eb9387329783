// libFuzzer entry: arbitrary bytes through the decoder and both sorters.
#include <cstdio>
#include <cstdlib>

#include "fuzz/DecodeTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = pelerin::CheckDecodeAndSort(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "decode_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
