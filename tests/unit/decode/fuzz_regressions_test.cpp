/*
 * Runs the stored decode inputs through the fuzz target's check as an ordinary unit test. Files
 * directly in fuzz-regressions go in as raw bytes, while .rec files elsewhere are scripts that
 * Encode turns into bytes first.
 */
#include "fuzz/DecodeTarget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "unit/decode/DecodeSupport.h"

namespace pelerin {
namespace {

std::string Check(const std::string& bytes) {
    return CheckDecodeAndSort(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(FuzzTarget, KeptInputsAndFixturesKeepEveryPromise) {
    const std::filesystem::path fixtures = PELERIN_TEST_DATA_DIR "/decode";
    // Kept inputs that silently went missing would leave nothing to replay.
    ASSERT_TRUE(std::filesystem::is_directory(fixtures / "fuzz-regressions"));
    int checked = 0;
    int kept_inputs = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixtures)) {
        const bool kept = entry.path().parent_path().filename() == "fuzz-regressions";
        if (!kept && entry.path().extension() != ".rec") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (!kept) {
            bytes = Encode(bytes);
        }
        EXPECT_EQ(Check(bytes), "");
        ++checked;
        kept_inputs += kept;
    }
    // Strictly more checked than kept means that at least one .rec script ran too, so neither kind
    // of input can drop out unnoticed.
    EXPECT_GT(checked, kept_inputs);
    EXPECT_GT(kept_inputs, 0);
}

}  // namespace
}  // namespace pelerin
