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
    int checked = 0;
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
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace pelerin
