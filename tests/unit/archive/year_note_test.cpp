/*
 * Turns a note about lines of another year or under a clock fault into a tag for each line of a
 * file, and tags back into a note. A section for each file holds entries of a year and a stretch
 * of line numbers counted from 1, with urfejl after those under a fault. The first test goes from
 * text to tags and back to text, the second from tags through NotedSpans to text.
 */
#include "archive/YearNote.h"

#include <gtest/gtest.h>

#include "support/Lines.h"

namespace pelerin {
namespace {

const char kJanuary[] = "K01 0004 01-01 00:00 0012.3 ";

TEST(YearNote, ReadsStretchesAndTheLinesEarlierVersionsNotedAndWritesStretches) {
    struct Case {
        const char* legend;
        std::vector<std::string> note;
        std::vector<std::string> file;  // the lines of K0126000.dat
        std::vector<LineTag> tags;
        std::vector<std::string> written;
    };
    const std::string december = "K01 0003 31-12 23:00 0012.3 ";
    const Case cases[] = {
        {"a stretch of the next year and one filed under a clock fault",
         {"[K0126000.dat]", "2027 2-3", "2026 4-4 urfejl"},
         {december, kJanuary, kJanuary, december},
         {{2026, false}, {2027, false}, {2027, false}, {2026, true}},
         {"[K0126000.dat]", "2027 2-3", "2026 4-4 urfejl"}},
        {"a line named by its text, as earlier versions noted it",
         {"[K0126000.dat]", std::string("2027 ") + kJanuary},
         {december, kJanuary},
         {{2026, false}, {2027, false}},
         {"[K0126000.dat]", std::string("2027 ") + kJanuary}},
        {"a stretch past the file's end names only the lines it has",
         {"[K0126000.dat]", "2027 2-9"},
         {december, kJanuary},
         {{2026, false}, {2027, false}},
         {"[K0126000.dat]", "2027 2-9"}},
        {"what is neither a section nor an entry is passed over, and empty sections go",
         {"stray", "[K0126000.dat]", "20x7 1-1", "[K0126001.dat]"},
         {december},
         {{2026, false}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        YearNote note;
        note.Read(LinesOf(c.note));
        const LineList file = LinesOf(c.file);
        const LineTags tags = note.TagsOf("K0126000.dat", file.Lines(), 2026);
        ASSERT_EQ(tags.size(), c.tags.size());
        for (size_t i = 0; i < tags.size(); ++i) {
            EXPECT_EQ(tags[i].year, c.tags[i].year) << i;
            EXPECT_EQ(tags[i].fault, c.tags[i].fault) << i;
        }
        EXPECT_EQ(Texts(note.Lines()), c.written);
    }
}

TEST(YearNote, NotesTheStretchesOfLinesOfAnotherYearOrUnderAFault) {
    YearNote note;
    note.SetSection("K0126000.dat", NotedSpans({{2026, false},
                                                {2027, false},
                                                {2027, false},
                                                {2027, true},
                                                {2026, false},
                                                {2026, true}},
                                               2026));
    // Nothing here differs from the file's year, so the section is not written at all.
    note.SetSection("K012612m.dat", NotedSpans({{2026, false}}, 2026));
    EXPECT_EQ(Texts(note.Lines()),
              (std::vector<std::string>{"[K0126000.dat]", "2027 2-3", "2027 4-4 urfejl",
                                        "2026 6-6 urfejl"}));
    EXPECT_TRUE(note.FilesNamedByText().empty());
    YearNote copy;
    copy.CopySection(note, "K0126000.dat");
    EXPECT_EQ(copy.Lines().Text(), note.Lines().Text());
    // Copying replaces what the copy held, so a file without a section in the source loses its own
    // here.
    copy.CopySection(YearNote(), "K0126000.dat");
    EXPECT_TRUE(copy.Empty());
}

}  // namespace
}  // namespace pelerin
