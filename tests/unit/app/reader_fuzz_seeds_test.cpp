/*
 * Replays stored input files through the check functions of four fuzz targets as an ordinary test,
 * with no fuzzer running. Each directory is paired with its function, which receives a file's
 * bytes whole and returns an empty string when the input passes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/CommandLineTarget.h"
#include "fuzz/LineRowTarget.h"
#include "fuzz/PendingTarget.h"
#include "fuzz/SystemFileTarget.h"

namespace pelerin {
namespace {

struct ReaderTarget {
    const char* seeds;  // below fuzz/
    std::string (*check)(const uint8_t*, size_t);
};

// The seeds of the fuzz targets of the readers of outside input, and every input the fuzzer
// found troublesome, kept beside them.
TEST(ReaderFuzzTargets, SeedsAndKeptInputsKeepEveryPromise) {
    const ReaderTarget targets[] = {{"seeds-system-file", CheckSystemFile},
                                    {"seeds-pending", CheckPendingRecord},
                                    {"seeds-line-row", CheckLineRow},
                                    {"seeds-command-line", CheckCommandLine}};
    for (const auto& target : targets) {
        const std::string dir = std::string(PELERIN_FUZZ_DIR "/") + target.seeds;
        SCOPED_TRACE(dir);
        // Stops here with the path in the trace, since directory_iterator throws on a missing
        // directory.
        ASSERT_TRUE(std::filesystem::is_directory(dir));
        int replayed = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            SCOPED_TRACE(entry.path().filename().string());
            // Binary, so that CR LF reaches the check unchanged on every platform.
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(target.check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      "");
            ++replayed;
        }
        // An empty directory would otherwise pass without a single check.
        EXPECT_GT(replayed, 0) << "nothing to replay";
    }
}

}  // namespace
}  // namespace pelerin
