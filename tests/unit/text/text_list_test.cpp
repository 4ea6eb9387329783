/*
 * Checks how a list of lines is read from bytes and written to a file. Loading takes three kinds
 * of line ending and saving writes CR LF, so a saved list reads back equal although the endings of
 * a file may change. The file tests work in a TempDir and cover replacing a file, leftovers and
 * failure.
 */
#include "text/TextList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Errors.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

namespace pelerin {
namespace {

struct LoadCase {
    const char* legend;
    // A std::string, since the last case holds a zero byte that would end a C string. Its length
    // is given by hand: seven bytes in, five left without CR LF.
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(TextList, LoadEndsLinesAtCrLfOrCrLf) {
    const LoadCase cases[] = {
        {"empty file", "", {}},
        {"no line ending", "abc", {"abc"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"bare LF", "a\nb\n", {"a", "b"}},
        {"bare CR", "a\rb\r", {"a", "b"}},
        {"mixed endings", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines kept", "a\r\n\r\n\nb", {"a", "", "", "b"}},
        {"LF CR is two endings", "a\n\rb", {"a", "", "b"}},
        {"bytes above 127 and zero kept",
         std::string("\xE6\xF8\xE5\x00x\r\n", 7),
         {std::string("\xE6\xF8\xE5\x00x", 5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TextList list;
        list.LoadFromText(c.bytes);
        EXPECT_EQ(list.Lines(), c.lines);
    }
}

TEST(TextList, SaveWritesCrLfAfterEveryLineAndReplacesReadOnlyFile) {
    TempDir dir;
    dir.Write("x.dat", "old contents");
    OpenToEveryone(dir.Path());
    ::chmod((dir / "x.dat").c_str(), 0444);
    TextList list{"first", "", "\xE6nd"};
    // Run without privileges because mode 0444 does not hold root back, and the test would then
    // prove nothing.
    EXPECT_TRUE(AsUnprivileged([&] { list.SaveToFile(dir / "x.dat"); }));
    EXPECT_EQ(dir.Read("x.dat"), "first\r\n\r\n\xE6nd\r\n");

    TextList back;
    back.LoadFromFile(dir / "x.dat");
    EXPECT_EQ(back, list);
}

TEST(TextList, SaveLeavesNoTemporaryFileBehind) {
    TempDir dir;
    TextList{"a"}.SaveToFile(dir / "y.dat");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(TextList, SaveIntoMissingDirectoryRaisesFileErrorAndLoadOfMissingFileToo) {
    TempDir dir;
    try {
        TextList{"a"}.SaveToFile(dir / "missing/y.dat");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        // rfind from position 0 can match only at the very start, so this is a prefix test; ENOENT
        // is 2 on Linux.
        EXPECT_EQ(std::string(e.what()).rfind("I/O error 2", 0), 0u) << e.what();
    }
    TextList list;
    EXPECT_THROW(list.LoadFromFile(dir / "nothing.dat"), FileError);
}

}  // namespace
}  // namespace pelerin
