/*
 * Replays the files of two directories through CheckArchive and expects an empty string back for
 * each one. A file put into either directory is picked up by the next run without a change here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/ArchiveTarget.h"

namespace pelerin {
namespace {

// The archive target's seeds, and every input it found troublesome, kept in
// tests/data/archive/fuzz-regressions/.
TEST(ArchiveFuzzTarget, SeedsAndKeptInputsKeepEveryPromise) {
    int checked = 0;
    for (const char* dir :
         {PELERIN_ARCHIVE_SEEDS_DIR, PELERIN_TEST_DATA_DIR "/archive/fuzz-regressions"}) {
        ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
        // Counted for each directory, so an empty second one fails even when the first had files.
        const int before = checked;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(CheckArchive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      "");
            ++checked;
        }
        EXPECT_GT(checked, before) << dir << " holds nothing to replay";
    }
}

}  // namespace
}  // namespace pelerin
