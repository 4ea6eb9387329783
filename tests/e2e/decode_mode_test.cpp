// pelerin --decode FILE, run as operators run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "decode/DecodeRecord.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "tools/encoder/RecordScript.h"

namespace pelerin {
namespace {

// The file name is resolved in the temporary directory, which becomes the program's working
// directory.
ProcessResult Decode(const TempDir& dir, const std::string& file) {
    ProcessOptions options;
    options.cwd = dir.Path();
    return RunProcess({PELERIN_BINARY, "--decode", file}, options);
}

// Binary mode keeps line ends and high bytes as they are. A file that cannot be opened reads as an
// empty string, so a missing .expected file shows as a mismatch once the program prints something.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DecodeMode, PrintsTheWorkedExampleLine) {
    TempDir dir;
    dir.Write("PakData.123",
              encoder::EncodeScript("K01 0123 14-03 09:30 +1234/1/6 -567/2/1 status=10100101"));
    ASSERT_EQ(dir.Read("PakData.123").size(), 19u);
    const ProcessResult result = Decode(dir, "PakData.123");
    EXPECT_EQ(result.exit_code, 0);
    // The number after the first slash in the script sets the decimals: 1234 with 1 becomes
    // 0123.4, and -567 with 2 becomes -05.67, both zero-filled to six characters, the minus sign
    // included.
    EXPECT_EQ(result.out, "<K01 0123 14-03 09:30 0123.4 -05.67 10100101\n");
    EXPECT_EQ(result.err, "");
}

TEST(DecodeMode, EveryScriptDecodesToItsExpectedLines) {
    const std::filesystem::path fixtures = PELERIN_TEST_DATA_DIR "/decode";
    int scripts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.path().extension() != ".rec") {
            continue;
        }
        ++scripts;
        SCOPED_TRACE(entry.path().filename().string());
        TempDir dir;
        dir.Write("transfer", encoder::EncodeScript(ReadFile(entry.path())));
        std::filesystem::path expected = entry.path();
        expected.replace_extension(".expected");

        const ProcessResult result = Decode(dir, "transfer");
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, ReadFile(expected));
        EXPECT_EQ(result.err, "");
    }
    // Without this an empty fixture directory would pass, since the loop would have checked
    // nothing.
    EXPECT_GT(scripts, 0);
}

// What the decoder returns for the bytes, one line each, as the program should print it.
std::string DecodedText(const std::string& bytes) {
    TransferReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::string text;
    std::string line;
    bool date_valid = false;
    // The reader keeps its position between calls, so each call yields the next line until an
    // empty one marks the end.
    for (;;) {
        DecodeRecord(reader, 2006, line, date_valid);
        if (line.empty()) {
            return text;
        }
        text += line + "\n";
    }
}

TEST(DecodeMode, BadInputIsDecodedWithoutComplaint) {
    struct Row {
        const char* legend;
        std::string bytes;
        bool has_lines;
    };
    const std::string record = encoder::EncodeScript("K01 0123 14-03 09:30 +1/0/1");
    // Random bytes with markers, and records scattered in them.
    std::string garbled;
    // The fixed seed gives the same bytes on every run. The unsigned product wraps at 32 bits, and
    // the top byte is used because the low bits of such a generator repeat after short periods.
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        garbled += static_cast<char>(state >> 24);
        // True for i = 0, 1000 and so on to 19000, so 20 whole records lie among the 20000
        // generated bytes.
        if (i % 1000 == 0) {
            garbled += record;
        }
    }
    const Row rows[] = {
        {"empty file", "", false},
        {"all zero", std::string(4096, '\0'), false},
        {"all FF", std::string(4096, '\xFF'), false},
        {"all markers", std::string(4096, '\xFC'), false},
        {"one record cut in its body", record.substr(0, record.size() - 1), false},
        {"one record cut in its header", record.substr(0, 2), false},
        {"garbled", garbled, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        dir.Write("transfer", row.bytes);
        const ProcessResult result = Decode(dir, "transfer");
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.out, DecodedText(row.bytes));
        // The comparison with the decoder would also pass if both gave nothing; has_lines fixes
        // which inputs must yield output.
        EXPECT_EQ(!result.out.empty(), row.has_lines);
        EXPECT_EQ(result.err, "");
    }
}

TEST(DecodeMode, MissingFileIsAnIoError) {
    TempDir dir;
    const ProcessResult result = Decode(dir, "PakData.999");
    EXPECT_EQ(result.exit_code, 74);
    EXPECT_EQ(result.out, "");
    // Only the start of the message is compared; error 2 is ENOENT, no such file.
    EXPECT_EQ(result.err.rfind("pelerin: I/O error 2", 0), 0u) << result.err;
}

}  // namespace
}  // namespace pelerin
