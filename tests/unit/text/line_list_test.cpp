#include "text/LineList.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/Lines.h"
#include "support/TempDir.h"

namespace pelerin {
namespace {

// A file's bytes come from runs of lines that lie one after another in a block; whatever
// was dropped, moved, added or shared in between, the file is every line and CR LF.
TEST(LineList, SavesEveryLineFollowedByCrLfHoweverItsLinesCame) {
    struct Row {
        const char* legend;
        std::function<LineList()> make;
        std::vector<std::string> lines;
    };
    const std::string many(5000, 'x');
    const Row rows[] = {
        {"loaded with every ending, then lines dropped and swapped",
         [] {
             LineList list;
             list.LoadFromText("a\r\nbb\nccc\rdddd\r\n\r\neeeee");
             auto& lines = list.Lines();
             lines.erase(lines.begin() + 1);
             std::swap(lines[0], lines[3]);
             return list;
         },
         {"", "ccc", "dddd", "a", "eeeee"}},
        {"added lines over several blocks, every other one dropped",
         [&] {
             LineList list;
             for (int i = 0; i < 4000; ++i) {
                 list.Add(std::to_string(i) + many.substr(0, static_cast<size_t>(i % 7) * 700));
             }
             std::vector<std::string_view> kept;
             for (size_t i = 0; i < list.Count(); i += 2) {
                 kept.push_back(list.Get(i));
             }
             list.Lines().assign(kept.begin(), kept.end());
             return list;
         },
         [&] {
             std::vector<std::string> lines;
             for (int i = 0; i < 4000; i += 2) {
                 lines.push_back(std::to_string(i) +
                                 many.substr(0, static_cast<size_t>(i % 7) * 700));
             }
             return lines;
         }()},
        {"a file's lines, then another list's lines, then its own",
         [] {
             LineList other{"x1", "x2", "x3"};
             LineList list;
             list.LoadFromText("f1\r\nf2\r\n");
             list.AddLines(other, 1, 2);
             list.Add("own");
             list.AddStrings(list);
             return list;
         },
         {"f1", "f2", "x2", "x3", "own", "f1", "f2", "x2", "x3", "own"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        const LineList list = row.make();
        EXPECT_EQ(Texts(list), row.lines);
        list.SaveToFile(dir / "x.dat");
        std::string expected;
        for (const auto& line : row.lines) {
            expected += line + "\r\n";
        }
        EXPECT_EQ(dir.Read("x.dat"), expected);
        EXPECT_EQ(list.Text(), expected);
    }
}

// Lists that share blocks go on separately: a line added to one never shows in, or writes
// over, a line of the other, also after a move or a clear.
TEST(LineList, ListsThatShareTextKeepTheirOwnLines) {
    LineList first{"one", "two"};
    LineList copy = first;
    first.Add("three");
    copy.Add("four");
    LineList moved = std::move(first);
    moved.Add("five");
    LineList cleared = moved;
    cleared.Clear();
    cleared.Add("six");
    copy = moved;
    copy.Add("seven");
    moved.Add("eight");
    EXPECT_EQ(Texts(moved), (std::vector<std::string>{"one", "two", "three", "five", "eight"}));
    EXPECT_EQ(Texts(copy), (std::vector<std::string>{"one", "two", "three", "five", "seven"}));
    EXPECT_EQ(Texts(cleared), std::vector<std::string>{"six"});
}

}  // namespace
}  // namespace pelerin
