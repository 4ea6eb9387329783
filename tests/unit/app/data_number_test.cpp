/*
 * Checks which number a run gets and which year directory it files in, with RunFixture setting the
 * date. A number is two digits of the year and three that count, so 06123 is followed by 06124,
 * but 06045 by 07001 once the date is in 2007. Some tests start a TPelerin, set Filing by hand and
 * call one method; others write a system file and go through FormCreate, to show what a directory
 * failure does to the whole run.
 */
#include <gtest/gtest.h>

#include "run_fixture.h"

namespace pelerin {
namespace {

struct NumberCase {
    const char* legend;
    int this_year;
    std::string data_dir;  // below the temporary directory
    // May lack its leading zero: 6123 is read as 06123.
    std::string stored;
    std::vector<std::string> existing_files;
    std::string expected_number;
    std::string expected_dir;
    // True whenever the two years differ, also backwards: 07010 with the clock in 2006 gives
    // 06001.
    bool year_changed;
    uint16_t old_year;
    uint16_t new_year;
    // Expected when the count wraps from 999 to 001, or when rawdata already holds a file such as
    // K0106124.dat for the new number 06124; ERR06124.DAT does not count.
    bool warning;
};

TEST(NextDataNumber, NumbersTheRunAndMovesToTheYearDirectory) {
    const NumberCase cases[] = {
        {"next in the year",
         2006,
         "M/DATA2006/",
         "06123",
         {},
         "06124",
         "M/DATA2006/",
         false,
         6,
         6,
         false},
        {"four digits read as five",
         2006,
         "M/DATA2006/",
         "6123",
         {},
         "06124",
         "M/DATA2006/",
         false,
         6,
         6,
         false},
        {"999 wraps to 001 with a warning",
         2006,
         "M/DATA2006/",
         "06999",
         {},
         "06001",
         "M/DATA2006/",
         false,
         6,
         6,
         true},
        {"a rawdata file of the new number warns",
         2006,
         "M/DATA2006/",
         "06123",
         {"M/DATA2006/rawdata/K0106124.dat"},
         "06124",
         "M/DATA2006/",
         false,
         6,
         6,
         true},
        {"other files do not warn",
         2006,
         "M/DATA2006/",
         "06123",
         {"M/DATA2006/rawdata/K0106123.dat", "M/DATA2006/rawdata/ERR06124.DAT"},
         "06124",
         "M/DATA2006/",
         false,
         6,
         6,
         false},
        {"new year", 2007, "M/DATA2006/", "06045", {}, "07001", "M/DATA2007/", true, 6, 7, false},
        {"clock behind the number",
         2006,
         "M/DATA2007/",
         "07010",
         {},
         "06001",
         "M/DATA2006/",
         true,
         7,
         6,
         false},
        {"any last component is replaced",
         2007,
         "M/Station/",
         "06045",
         {},
         "07001",
         "M/DATA2007/",
         true,
         6,
         7,
         false},
        {"deep directory",
         2007,
         "a/b/c/d/e/f/g/h/i/j/k/DATA2006/",
         "06045",
         {},
         "07001",
         "a/b/c/d/e/f/g/h/i/j/k/DATA2007/",
         true,
         6,
         7,
         false},
        {"the overwrite test looks in the new year's rawdata",
         2007,
         "M/DATA2006/",
         "06500",
         {"M/DATA2007/rawdata/K0107001.dat"},
         "07001",
         "M/DATA2007/",
         true,
         6,
         7,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        RunFixture run(DateTime{c.this_year, 1, 2, 8, 0, 0});
        for (const auto& file : c.existing_files) {
            run.dir.Write(file, "x");
        }
        // Makes the old directory only, so the check for the expected one below shows that the
        // call made it, except where the year stays or a row put a file there.
        std::filesystem::create_directories(run.dir / c.data_dir);
        TPelerin& pelerin = run.Start({});
        pelerin.Filing.DataDir = run.dir / c.data_dir;
        // Starts as the opposite of the expected value, so a call that does not set it fails.
        bool warning = !c.warning;
        EXPECT_EQ(pelerin.NextDataNumber(c.stored, warning), c.expected_number);
        EXPECT_EQ(pelerin.Filing.DataDir, run.dir / c.expected_dir);
        // Holds the directory from before the call, also when the year stays the same.
        EXPECT_EQ(pelerin.Filing.PrevDataDir, run.dir / c.data_dir);
        EXPECT_EQ(pelerin.Filing.YearChanged, c.year_changed);
        EXPECT_EQ(pelerin.Filing.OldYear, c.old_year);
        EXPECT_EQ(pelerin.Filing.NewYear, c.new_year);
        EXPECT_EQ(warning, c.warning);
        EXPECT_TRUE(run.dir.Exists(c.expected_dir));
        // A warning comes back through the flag alone, with no message box.
        EXPECT_TRUE(run.front.messages.empty());
    }
}

struct YearDirCase {
    const char* legend;
    std::string data_dir;
    std::string expected;
};

// The last component gives way to DATA and the year, and the result ends in a separator even if
// the input had none. "/" has no component to replace and yields a relative path.
TEST(CheckYear, RelativeAndShortDataDirectories) {
    const YearDirCase cases[] = {
        {"one separator", "DATA2006/", "DATA2007/"},
        {"no separator", "DATA2006", "DATA2007/"},
        {"root only", "/", "DATA2007/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        RunFixture run(DateTime{2007, 1, 2, 8, 0, 0});
        // The working directory belongs to the whole process, so it is put back before the next
        // row; the checks are EXPECT, not ASSERT, so that a failed one does not skip that.
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(run.dir.Path());
        TPelerin& pelerin = run.Start({});
        pelerin.Filing.DataDir = c.data_dir;
        std::string number = "06045";
        EXPECT_TRUE(pelerin.CheckYear(number));
        // The count stands at 000, one below the first number of the year, so that adding one
        // gives 07001.
        EXPECT_EQ(number, "07000");
        EXPECT_EQ(pelerin.Filing.DataDir, c.expected);
        EXPECT_TRUE(run.dir.Exists("DATA2007"));
        std::filesystem::current_path(cwd);
    }
}

TEST(CheckYear, AYearDirectoryThatCannotBeMadeIsReportedAndMadeWithItsParentsLater) {
    RunFixture run(DateTime{2007, 1, 2, 8, 0, 0});
    TPelerin& pelerin = run.Start({run.WriteSystemFile(
        {run.dir / "gone/DATA2006/", "ttyS0,9600", "", "", "06045", "", "K01"})});
    // The parent "gone" is missing, so making DATA2007 fails, but the run goes on after the
    // message, takes the new number and ends with 0.
    pelerin.FormCreate();
    ASSERT_EQ(run.front.messages.size(), 1u);
    EXPECT_EQ(run.front.messages[0].kind, BoxKind::Error);
    EXPECT_EQ(run.front.messages[0].caption, "Fejl ved nyt databibliotek");
    EXPECT_EQ(run.front.messages[0].text,
              "Der kan IKKE dannes nyt databibliotek\r\n\n" + run.dir / "gone/DATA2007");
    EXPECT_EQ(pelerin.DataNumber, "07001");
    EXPECT_TRUE(run.dir.Exists("gone/DATA2007/rawdata"));
    EXPECT_EQ(pelerin.ExitCode(), 0);
}

TEST(EnsureDirectory, LogsOnlyADirectoryItHadToMake) {
    RunFixture run;
    TPelerin& pelerin = run.Start({});
    pelerin.EnsureDirectory(run.dir.Path() + "/");
    EXPECT_TRUE(run.front.log.empty());
    // Both levels are missing, yet making them logs a single line.
    pelerin.EnsureDirectory(run.dir / "x/y/");
    EXPECT_TRUE(run.dir.Exists("x/y"));
    EXPECT_EQ(run.front.log,
              std::vector<std::string>{"09:30:00 Nyt bibliotek : " + run.dir / "x/y/"});
}

TEST(EnsureDirectory, AnEmptyDataDirectoryEndsTheRunWithAFileError) {
    RunFixture run;
    TPelerin& pelerin =
        run.Start({run.WriteSystemFile({"", "ttyS0,9600", "", "", "06123", "", "K01"})});
    pelerin.FormCreate();
    EXPECT_EQ(pelerin.ExitCode(), static_cast<int>(ExitStatus::kIoError));
    ASSERT_EQ(run.front.messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(run.front.messages[0].text.rfind("I/O error 2", 0), 0u);
    EXPECT_FALSE(run.dir.Exists("sys.html"));
    EXPECT_EQ(run.port.opens, 0);
}

}  // namespace
}  // namespace pelerin
