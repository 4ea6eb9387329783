/*
 * Checks how archive files are recognised by name and which year their lines are given. The lines
 * hold only day and month, so the year comes from the file name, except that December lines in a
 * new year's first files belong to the year before. ArchiveFilesIn settles that exception for each
 * file from the times of writing and from whether the earlier year's archive was set aside, and
 * YearOfLine then applies it line by line.
 */
#include "store/ArchiveFiles.h"

#include <gtest/gtest.h>

namespace pelerin {
namespace {

TEST(ArchiveFiles, NamesOfYearArchivesAndMonthFilesOnly) {
    const struct {
        const char* name;
        bool archive_file;
        int year;
        const char* month;
    } cases[] = {
        {"K0126000.dat", true, 2026, ""}, {"K012603m.dat", true, 2026, "03"},
        {"K0107012m.dat", false, 0, ""},  {"K0126124.dat", false, 0, ""},
        {"RSSI.DAT", false, 0, ""},       {"K0126000.DAT", false, 0, ""},
        {"K01xx000.dat", false, 0, ""},   {"K0126000.dat.bak", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveFile file;
        ASSERT_EQ(ReadArchiveFileName(c.name, file), c.archive_file);
        if (c.archive_file) {
            EXPECT_EQ(file.station, "K01");
            EXPECT_EQ(file.year, c.year);
            EXPECT_EQ(file.month, c.month);
        }
    }
}

// Times of writing in seconds; what the December lines of each file are taken for.
struct DecemberCase {
    const char* legend;
    std::vector<std::pair<std::string, int64_t>> files;
    bool set_aside;
    std::map<std::string, bool> december_before;
};

// The order of writing decides for month 12: written at 20, before January's file at 30, it holds
// the old year's December; written at 60, after it, the year's own.
TEST(ArchiveFiles, DecemberLinesAreOfTheYearBeforeOnlyInANewYearsFirstFiles) {
    const DecemberCase cases[] = {
        {"the first run of a year whose lines end in December",
         {{"K0127000.dat", 10}},
         true,
         {{"K0127000.dat", true}}},
        {"the run after it moved them to month 12, then January and February came",
         {{"K012712m.dat", 20}, {"K012701m.dat", 30}, {"K0127000.dat", 40}},
         true,
         {{"K012712m.dat", true}, {"K012701m.dat", false}, {"K0127000.dat", false}}},
        {"the year's own December, moved out with November in the same run",
         {{"K012711m.dat", 50}, {"K0127000.dat", 50}},
         true,
         {{"K012711m.dat", false}, {"K0127000.dat", false}}},
        {"the year's own December in month 12, written at the next turn of the year",
         {{"K012701m.dat", 30}, {"K012712m.dat", 60}},
         true,
         {{"K012701m.dat", false}, {"K012712m.dat", false}}},
        {"a station that begins in December: no archive of the year before was set aside",
         {{"K0127000.dat", 10}},
         false,
         {{"K0127000.dat", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::vector<ListedFile> listed;
        for (const auto& [name, second] : c.files) {
            listed.push_back({name, {100, second * 1000000000, 1}});
        }
        // A file that is no archive is listed too, and the size check below shows it is left out.
        listed.push_back({"RSSI.DAT", {100, 0, 2}});
        // Answers yes only for 2026, the year before that of the files, so a question about
        // another year would turn the expected results.
        const auto files = ArchiveFilesIn(listed, [&](const std::string& station, int year) {
            return c.set_aside && station == "K01" && year == 2026;
        });
        ASSERT_EQ(files.size(), c.december_before.size());
        for (const ArchiveFile& file : files) {
            SCOPED_TRACE(file.name);
            EXPECT_EQ(file.december_before, c.december_before.at(file.name));
            EXPECT_EQ(YearOfLine(file, "K01 0001 31-12 23:50 "),
                      c.december_before.at(file.name) ? 2026 : 2027);
            EXPECT_EQ(YearOfLine(file, "K01 0002 01-01 00:00 "), 2027);
        }
    }
}

}  // namespace
}  // namespace pelerin
