// Reruns inputs the fuzzer found, with any compiler: decode_fuzz_replay FILE...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// Defined by the fuzz target linked in. It aborts on a broken promise, so "ok" is printed only for
// an input that passed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "decode_fuzz_replay: cannot read %s\n", argv[i]);
            // The first unreadable file ends the run; later arguments are not replayed.
            return 66;
        }
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::printf("%s: ok\n", argv[i]);
    }
    return 0;
}
