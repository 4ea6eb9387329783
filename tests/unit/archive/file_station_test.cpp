/*
 * Files the lines of one station through TMonthData::FileStation in a temporary directory and
 * compares the files left on disk, and what the filing reports, with tables of expected results. D
 * builds the station lines, Station holds the directory, clock and filing object, and its File
 * method turns a case into a FilingPlace and runs one filing. The two table tests compare the
 * whole directory tree byte for byte, so a file too many fails a row just as a missing one does.
 * The shorter tests after them cover the year in the name, the remarks, file permissions and
 * failures to write.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "archive/MonthData.h"
#include "platform/Errors.h"
#include "support/Lines.h"
#include "support/TempDir.h"
#include "support/TestClock.h"
#include "support/Tree.h"
#include "support/Unprivileged.h"

namespace pelerin {
namespace {

using Files = std::map<std::string, std::vector<std::string>>;

// A line of station K01 at noon of the day "dd-mm", without seconds as most stations send.
std::string D(int sequence, const char* day_month, const char* time = "12:00") {
    // D(2, "31-03") gives "K01 0002 31-03 12:00 0012.3 ", 28 characters with the space at the end,
    // well within the buffer. The line carries day and month but no year; the year has to come
    // from the filing's place, the run date or a year note, which is what many of the rows turn
    // on.
    char line[64];
    std::snprintf(line, sizeof line, "K01 %04d %s %s 0012.3 ", sequence, day_month, time);
    return line;
}

// Data directory "cur/"; after a turn of the year the previous one is "prev/".
struct Station {
    // With no turn of the year old_year is ignored and both members get new_year, so the place
    // handed to the filing never names two years without year_changed. Station(true) files with 7
    // and 6, Station(false) with 7 and 7, Station(false, 0) with 0 and 0.
    explicit Station(bool year_changed, uint16_t new_year = 7, uint16_t old_year = 6)
        : year_changed_(year_changed),
          new_year_(new_year),
          old_year_(year_changed ? old_year : new_year) {
        std::filesystem::create_directories(dir / "cur");
        // Made for each station, also when the year has not changed; the empty folder doesn't show
        // in the comparisons, which list files. The rows of a turn of the year expect the old
        // archive to be set aside in it. There is no such folder under "cur/" unless a case writes
        // a file there.
        std::filesystem::create_directories(dir / "prev/rawdata");
    }
    // The lines come in by value, so whatever FileStation does to the list it is handed stays out
    // of the caller's case table.
    void File(LineList new_lines, DateTime run = {}) {
        // Year 0 stands for "no run date given", the value both this parameter and FileCase::run
        // default to. A case whose outcome hangs on the date must name one, as the logger clock
        // ahead in December does with 28-12-2007.
        if (run.year == 0) {
            // The first run of the year in January; other runs in the spring the lines are of.
            run = year_changed_ ? DateTime{2007, 1, 2, 8, 0, 0} : DateTime{2007, 5, 20, 8, 0, 0};
        }
        // Without a turn of the year both directories of the place are "cur/", matching the equal
        // years; with one, the second is "prev/".
        const FilingPlace place{dir / "cur/",  dir / (year_changed_ ? "prev/" : "cur/"),
                                new_year_,     old_year_,
                                year_changed_, run};
        // The station is fixed to K01, the name D writes at the head of its lines and the start of
        // the expected file names.
        month_data.FileStation(place, "K01", new_lines, remarks);
    }

    // Members are built in the order they are declared: the clock has to stand before month_data,
    // which is constructed from it.
    TempDir dir;
    TestClock clock{{2007, 1, 2, 8, 0, 0}};
    TMonthData month_data{clock};
    // Starts with a remark in it on purpose: a row that expects no remarks passes only if the
    // filing clears what an earlier station left in the list.
    LineList remarks{"left from the station before"};
    bool year_changed_;
    uint16_t new_year_;
    uint16_t old_year_;
};

// One row of the table. The keys of before and after are paths below the test's directory. Rows
// are filled by position, so one that sets run has to write out remarks first, even when it is
// false; new fields belong at the end, with a default, or the rows shift.
struct FileCase {
    const char* legend;
    bool year_changed;
    Files before;
    std::vector<std::string> new_lines;
    // The complete tree expected after the filing, not just the files that change: a file that
    // should stay untouched has to be listed again.
    Files after;
    bool remarks = false;
    DateTime run = {};
};

// Each row sets up files, files the new lines once and compares everything on disk. A failure
// carries the row's legend, so legends should stay distinct.
TEST(FileStation, FilesTheLinesAsTheRowsSay) {
    // File names are the station, two digits of the year, then "000" for the running archive or
    // the month and "m" for a month moved out: K0107000.dat and K010703m.dat for K01 in 2007. In
    // the row "next month" the archive holds 1 and 2 of March and the transfer brings 2 and 3 of
    // March, 4 and 5 of April. April is the last month, so 4 and 5 become the archive, while 1, 2
    // and 3 go to K010703m.dat with the repeated 2 written once and no remark made.
    const FileCase cases[] = {
        {"no archive yet",
         false,
         {},
         {D(1, "01-03"), D(2, "02-03"), D(3, "03-03")},
         {{"cur/K0107000.dat", {D(1, "01-03"), D(2, "02-03"), D(3, "03-03")}}}},
        {"same month: appended, the duplicate dropped",
         false,
         {{"cur/K0107000.dat", {D(1, "01-03"), D(2, "02-03")}}},
         {D(2, "02-03"), D(3, "03-03"), D(4, "04-03")},
         {{"cur/K0107000.dat", {D(1, "01-03"), D(2, "02-03"), D(3, "03-03"), D(4, "04-03")}}},
         true},
        {"next month: the month before moves out, cleaned without remark",
         false,
         {{"cur/K0107000.dat", {D(1, "30-03"), D(2, "31-03")}}},
         {D(2, "31-03"), D(3, "31-03", "13:00"), D(4, "01-04"), D(5, "02-04")},
         {{"cur/K010703m.dat", {D(1, "30-03"), D(2, "31-03"), D(3, "31-03", "13:00")}},
          {"cur/K0107000.dat", {D(4, "01-04"), D(5, "02-04")}}}},
        {"three months",
         false,
         {{"cur/K0107000.dat", {D(1, "28-02")}}},
         {D(2, "31-03"), D(3, "01-04")},
         {{"cur/K010702m.dat", {D(1, "28-02")}},
          {"cur/K010703m.dat", {D(2, "31-03")}},
          {"cur/K0107000.dat", {D(3, "01-04")}}}},
        {"a month that comes back is added to its file, not written over it",
         false,
         {{"cur/K0107000.dat", {D(1, "30-03"), D(2, "31-03")}}},
         {D(3, "01-04"), D(4, "31-03"), D(5, "02-04"), D(6, "01-05"), D(7, "02-05")},
         {{"cur/K010703m.dat", {D(1, "30-03"), D(2, "31-03"), D(4, "31-03")}},
          {"cur/K010704m.dat", {D(3, "01-04"), D(5, "02-04")}},
          {"cur/K0107000.dat", {D(6, "01-05"), D(7, "02-05")}}}},
        {"a late line of a month filed earlier is merged into its month file",
         false,
         {{"cur/K010703m.dat", {D(1, "30-03"), D(2, "31-03"), D(3, "31-03", "13:00")}}},
         {D(4, "31-03", "14:00"), D(5, "01-04"), D(6, "02-04")},
         {{"cur/K010703m.dat",
           {D(1, "30-03"), D(2, "31-03"), D(3, "31-03", "13:00"), D(4, "31-03", "14:00")}},
          {"cur/K0107000.dat", {D(5, "01-04"), D(6, "02-04")}}}},
        {"lines already in the month file are not written twice",
         false,
         {{"cur/K010703m.dat", {D(1, "30-03"), D(2, "31-03"), D(3, "31-03", "13:00")}}},
         {D(1, "30-03"), D(2, "31-03"), D(3, "31-03", "13:00"), D(4, "01-04"), D(5, "02-04")},
         {{"cur/K010703m.dat", {D(1, "30-03"), D(2, "31-03"), D(3, "31-03", "13:00")}},
          {"cur/K0107000.dat", {D(4, "01-04"), D(5, "02-04")}}}},
        {"short last lines dropped, a short line elsewhere kept",
         false,
         {{"cur/K0107000.dat", {D(1, "01-03"), "x"}}},
         {D(2, "02-03"), "y", D(3, "03-03"), ""},
         {{"cur/K0107000.dat", {D(1, "01-03"), D(2, "02-03"), "y", D(3, "03-03")}}},
         true},
        {"an empty archive file counts as none",
         false,
         {{"cur/K0107000.dat", {}}},
         {D(1, "01-03")},
         {{"cur/K0107000.dat", {D(1, "01-03")}}}},
        {"nothing to file leaves the empty archive alone",
         false,
         {{"cur/K0107000.dat", {}}},
         {"z"},
         {{"cur/K0107000.dat", {}}}},
        {"a month text that is no file name stays in this directory",
         false,
         {{"cur/K0107000.dat", {"K01 0001 01-/3 12:00 0012.3 "}}},
         {D(2, "01-04")},
         {{"cur/K0107_3m.dat", {"K01 0001 01-/3 12:00 0012.3 "}},
          {"cur/K0107000.dat", {D(2, "01-04")}}}},
        {"turn of the year: December stays behind, January starts the new archive",
         true,
         {{"prev/K0106000.dat", {D(1, "30-12"), D(2, "31-12")}}},
         {D(3, "31-12"), D(4, "01-01"), D(5, "02-01")},
         {{"prev/K010612m.dat", {D(1, "30-12"), D(2, "31-12"), D(3, "31-12")}},
          {"prev/rawdata/K0106000.dat", {D(1, "30-12"), D(2, "31-12")}},
          {"cur/K0107000.dat", {D(4, "01-01"), D(5, "02-01")}}},
         false,
         {2007, 1, 2, 13, 0, 0}},
        {"turn of the year again after a run that was cut short: the new archive keeps its lines",
         true,
         {{"cur/K0107000.dat", {D(3, "01-01"), D(4, "02-01")}},
          {"prev/rawdata/K0106000.dat", {D(1, "31-12")}}},
         {D(5, "31-12", "13:00"), D(6, "03-01")},
         {{"prev/K010612m.dat", {D(5, "31-12", "13:00")}},
          {"prev/rawdata/K0106000.dat", {D(1, "31-12")}},
          {"cur/K0107000.dat", {D(3, "01-01"), D(4, "02-01"), D(6, "03-01")}}},
         false,
         {2007, 1, 3, 13, 0, 0}},
        {"turn of the year, all in December: the old archive is rewritten",
         true,
         {{"prev/K0106000.dat", {D(1, "30-12")}}},
         {D(2, "31-12")},
         {{"prev/K0106000.dat", {D(1, "30-12"), D(2, "31-12")}}}},
        {"turn of the year: months 01 and 02 go to the new year, the others to the old",
         true,
         {{"prev/K0106000.dat", {D(1, "30-11")}}},
         {D(2, "01-12"), D(3, "01-01"), D(4, "01-02"), D(5, "01-03")},
         {{"prev/K010611m.dat", {D(1, "30-11")}},
          {"prev/K010612m.dat", {D(2, "01-12")}},
          {"cur/K010701m.dat", {D(3, "01-01")}},
          {"cur/K010702m.dat", {D(4, "01-02")}},
          {"prev/rawdata/K0106000.dat", {D(1, "30-11")}},
          {"cur/K0107000.dat", {D(5, "01-03")}}},
         false,
         {2007, 3, 5, 8, 0, 0}},
        {"turn of the year: an old archive already set aside stays where it is",
         true,
         {{"prev/K0106000.dat", {D(1, "30-11")}}, {"prev/rawdata/K0106000.dat", {"older"}}},
         {D(2, "01-01")},
         {{"prev/K010611m.dat", {D(1, "30-11")}},
          {"prev/K0106000.dat", {D(1, "30-11")}},
          {"prev/rawdata/K0106000.dat", {"older"}},
          {"cur/K0107000.dat", {D(2, "01-01")}}}},
        {"turn of the year, November to December: December stays in the old year's archive",
         true,
         {},
         {D(1, "29-11"), D(2, "01-12"), D(3, "31-12")},
         {{"prev/K010611m.dat", {D(1, "29-11")}},
          {"prev/K0106000.dat", {D(2, "01-12"), D(3, "31-12")}}}},
        {"turn of the year, January lines in the old year's archive are noted as the new year's",
         true,
         {},
         {D(1, "01-01"), D(2, "02-01")},
         {{"prev/K0106000.dat", {D(1, "01-01"), D(2, "02-01")}},
          {"prev/YEARS.DAT", {"[K0106000.dat]", "2007 1-2"}}},
         false,
         {2007, 1, 2, 13, 0, 0}},
        {"turn of the year, a note that names its lines by their text is kept by stretches",
         true,
         {{"prev/K0106000.dat", {D(1, "01-01")}},
          {"prev/YEARS.DAT", {"[K0106000.dat]", "2007 " + D(1, "01-01")}}},
         {D(2, "02-01")},
         {{"prev/K0106000.dat", {D(1, "01-01"), D(2, "02-01")}},
          {"prev/YEARS.DAT", {"[K0106000.dat]", "2007 1-2"}}},
         false,
         {2007, 1, 2, 13, 0, 0}},
        {"a logger clock ahead in December: its January line is the next year's, under a fault",
         false,
         {{"cur/K0107000.dat", {D(1, "27-12")}}},
         {D(2, "28-12"), D(3, "01-01")},
         {{"cur/K010712m.dat", {D(1, "27-12"), D(2, "28-12")}},
          {"cur/K0107000.dat", {D(3, "01-01")}},
          {"cur/YEARS.DAT", {"[K0107000.dat]", "2008 1-1 urfejl"}}},
         false,
         {2007, 12, 28, 20, 0, 0}},
        {"a noted line that moves out of the archive takes its note along",
         false,
         {{"cur/K0107000.dat", {D(1, "31-01")}},
          {"cur/YEARS.DAT", {"[K0107000.dat]", "2008 " + D(1, "31-01")}}},
         {D(2, "01-02")},
         {{"cur/K010701m.dat", {D(1, "31-01")}},
          {"cur/K0107000.dat", {D(2, "01-02")}},
          {"cur/YEARS.DAT", {"[K0107000.dat]", "2008 1-1", "[K010701m.dat]", "2008 1-1"}}},
         false,
         {2008, 2, 1, 20, 0, 0}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.legend);
        // A new station for each row gives it its own directory, filing object and remarks, so
        // rows can't affect one another and may be reordered or run alone.
        Station station(row.year_changed);
        for (const auto& [name, lines] : row.before) {
            // The tables hold bare lines; CrLf turns them into the bytes of a file. An empty list
            // stands for a file that exists without lines, which differs from a row that doesn't
            // name the file at all.
            station.dir.Write(name, CrLf(lines));
        }
        station.File(LinesOf(row.new_lines), row.run);
        // Built with the same CrLf as the files written before, so the comparison covers line ends
        // as well as text.
        std::map<std::string, std::string> expected;
        for (const auto& [name, lines] : row.after) {
            expected[name] = CrLf(lines);
        }
        EXPECT_EQ(ReadTree(station.dir.Path()), expected);
        // Checks just whether there are remarks, not their text. Because the list starts out
        // filled, false here means the filing emptied it.
        EXPECT_EQ(RemarksPresent(station.remarks), row.remarks);
    }
}

// Besides the remarks, the filing says what the run names: lines filed under a clock fault
// that gave way, and lines the check removed as their month moved out, with the rawdata file
// that keeps them.
TEST(FileStation, SaysWhatGaveWayAndWhatTheCheckRemovedAsAMonthMovedOut) {
    // Unlike FileCase it has no year_changed and no default run: these cases file within one year,
    // and each gives its date, since whether a line's date lies ahead of the run decides the first
    // of them.
    struct Case {
        const char* legend;
        Files before;
        std::vector<std::string> new_lines;
        DateTime run;
        Files after;
        std::vector<LinesGivenWay> gave_way;  // paths below the test's directory
        // The kept_in of an entry is a path below the test's directory too, like its file, and
        // both are completed before they are compared.
        std::vector<LinesRemoved> removed;
    };
    const Case cases[] = {
        {"lines of a clock ahead in a month file give way to that month's lines of the right time",
         {{"cur/K0107000.dat", {D(266, "31-05")}},
          {"cur/K010706m.dat", {D(300, "09-06"), D(301, "10-06")}},
          {"cur/YEARS.DAT", {"[K010706m.dat]", "2007 1-2 urfejl"}}},
         {D(267, "01-06")},
         {2007, 6, 1, 20, 0, 0},
         {{"cur/K010705m.dat", {D(266, "31-05")}}, {"cur/K0107000.dat", {D(267, "01-06")}}},
         {{"cur/K010706m.dat", {2007, 6, 9, 12, 0, 0}, {2007, 6, 10, 12, 0, 0}, 2}},
         {}},
        {"a line the transfer repeats is removed as its month moves out, kept by its rawdata file",
         {{"cur/K0107000.dat", {D(1, "30-03"), D(2, "31-03")}}},
         {D(2, "31-03"), D(3, "31-03", "13:00"), D(4, "01-04"), D(5, "02-04")},
         {2007, 4, 2, 20, 0, 0},
         {{"cur/K010703m.dat", {D(1, "30-03"), D(2, "31-03"), D(3, "31-03", "13:00")}},
          {"cur/K0107000.dat", {D(4, "01-04"), D(5, "02-04")}}},
         {},
         {{"cur/K010703m.dat",
           {2007, 3, 31, 12, 0, 0},
           {2007, 3, 31, 12, 0, 0},
           1,
           "cur/rawdata/K0107124.dat"}}},
        {"a line the archive held twice is found in the rawdata file of an earlier transfer",
         {{"cur/K0107000.dat",
           {D(1, "30-03"), D(2, "31-03"), D(2, "31-03"), D(3, "31-03", "13:00")}},
          {"cur/rawdata/K0107100.dat", {D(1, "30-03"), D(2, "31-03")}},
          {"cur/rawdata/K0107101.dat", {D(2, "31-03"), D(3, "31-03", "13:00")}},
          {"cur/rawdata/K0207101.dat", {D(2, "31-03")}}},
         {D(4, "01-04"), D(5, "02-04")},
         {2007, 4, 2, 20, 0, 0},
         {{"cur/K010703m.dat", {D(1, "30-03"), D(2, "31-03"), D(3, "31-03", "13:00")}},
          {"cur/K0107000.dat", {D(4, "01-04"), D(5, "02-04")}},
          {"cur/rawdata/K0107100.dat", {D(1, "30-03"), D(2, "31-03")}},
          {"cur/rawdata/K0107101.dat", {D(2, "31-03"), D(3, "31-03", "13:00")}},
          {"cur/rawdata/K0207101.dat", {D(2, "31-03")}}},
         {},
         {{"cur/K010703m.dat",
           {2007, 3, 31, 12, 0, 0},
           {2007, 3, 31, 12, 0, 0},
           1,
           "cur/rawdata/K0107101.dat"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Station station(false);
        for (const auto& [name, lines] : c.before) {
            station.dir.Write(name, CrLf(lines));
        }
        // Names the rawdata file of the transfer about to be filed, so it has to come before File.
        // The file itself isn't written here: the second case expects this path in kept_in
        // although it doesn't exist, and the third expects an older file because the doubled line
        // is not part of this transfer.
        station.month_data.KeptIn(station.dir / "cur/rawdata/K0107124.dat");
        station.File(LinesOf(c.new_lines), c.run);
        std::map<std::string, std::string> expected;
        for (const auto& [name, lines] : c.after) {
            expected[name] = CrLf(lines);
        }
        EXPECT_EQ(ReadTree(station.dir.Path()), expected);
        // Read after the filing, since it describes the latest one. It is a reference into
        // month_data, so another filing on the same object before the checks below could change
        // what they see.
        const StationFiling& met = station.month_data.LastFiling();
        // ASSERT, not EXPECT: the loop runs over the reported entries and uses the same index in
        // the expected ones, so unequal sizes would read past the end of the table.
        ASSERT_EQ(met.gave_way.size(), c.gave_way.size());
        for (size_t i = 0; i < met.gave_way.size(); ++i) {
            EXPECT_EQ(met.gave_way[i].file, station.dir / c.gave_way[i].file);
            EXPECT_EQ(met.gave_way[i].first, c.gave_way[i].first);
            EXPECT_EQ(met.gave_way[i].last, c.gave_way[i].last);
            EXPECT_EQ(met.gave_way[i].lines, c.gave_way[i].lines);
        }
        // Checked even where the case expects nothing, so a filing that wrongly reports removed
        // lines fails on the size.
        ASSERT_EQ(met.removed.size(), c.removed.size());
        for (size_t i = 0; i < met.removed.size(); ++i) {
            EXPECT_EQ(met.removed[i].file, station.dir / c.removed[i].file);
            EXPECT_EQ(met.removed[i].first, c.removed[i].first);
            EXPECT_EQ(met.removed[i].last, c.removed[i].last);
            EXPECT_EQ(met.removed[i].lines, c.removed[i].lines);
            EXPECT_EQ(met.removed[i].kept_in, station.dir / c.removed[i].kept_in);
        }
    }
}

// Year 0 must give "00": K01, 00 and 000 make K0100000.dat, where a year printed without padding
// would give a shorter name. The run date stays in 2007, so the digits are seen to come from the
// place's year.
TEST(FileStation, AOneDigitYearGetsALeadingZero) {
    Station station(false, 0);
    station.File({D(1, "01-03")});
    EXPECT_TRUE(station.dir.Exists("cur/K0100000.dat"));
}

// The archive holds 1, 3, 3 of March and the transfer brings 4 of March and 5, 7, 8 of April. The
// gap from 1 to 3 and the doubled 3 move out with March and draw no remark; the gap from 5 to 7
// stays in the archive and draws the one that is expected.
TEST(FileStation, RemarksAreOnlyAboutTheLinesThatStayInTheArchive) {
    Station station(false);
    station.dir.Write("cur/K0107000.dat", CrLf({D(1, "30-03"), D(3, "31-03"), D(3, "31-03")}));
    station.File({D(4, "31-03"), D(5, "01-04"), D(7, "02-04"), D(8, "03-04")});
    EXPECT_TRUE(RemarksPresent(station.remarks));
    // Compares the whole list, so this also proves that the remark the station started with is
    // gone.
    EXPECT_EQ(Texts(station.remarks),
              std::vector<std::string>{
                  "Hul i data     : 0005  01-04-2007 12:00:00 - 0007  02-04-2007 12:00:00"});
    // The doubled 3 is dropped although no remark says so, and the 4 from the transfer joins the
    // month file.
    EXPECT_EQ(station.dir.Read("cur/K010703m.dat"),
              CrLf({D(1, "30-03"), D(3, "31-03"), D(4, "31-03")}));
}

TEST(FileStation, AReadOnlyArchiveIsReplaced) {
    Station station(false);
    station.dir.Write("cur/K0107000.dat", CrLf({D(1, "01-03")}));
    // The filing below runs without privileges, so the directories must first be opened to it;
    // otherwise it would fail on them and not on the mode of the archive.
    OpenToEveryone(station.dir.Path());
    ASSERT_EQ(::chmod((station.dir / "cur/K0107000.dat").c_str(), 0444), 0);
    // Root passes over permission bits, so run as root the 0444 would prove nothing. On POSIX,
    // putting a new file in place of a read-only one takes write permission on the directory, not
    // on the file.
    EXPECT_TRUE(AsUnprivileged([&] { station.File({D(2, "02-03")}); }));
    EXPECT_EQ(station.dir.Read("cur/K0107000.dat"), CrLf({D(1, "01-03"), D(2, "02-03")}));
}

TEST(FileStation, AFileThatCannotBeWrittenRaisesAndLeavesTheArchiveWhole) {
    Station station(false);
    const std::string archive = CrLf({D(1, "31-03")});
    station.dir.Write("cur/K0107000.dat", archive);
    // A directory where the month file should go.
    std::filesystem::create_directories(station.dir / "cur/K010703m.dat");
    // Caught by hand and not with EXPECT_THROW because the message is checked too.
    try {
        station.File({D(2, "01-04"), D(3, "02-04")});
        FAIL() << "no error";
    } catch (const FileError& e) {
        // rfind with position 0 can match at the start alone, so this tests that the message
        // begins with "I/O error ".
        EXPECT_EQ(std::string(e.what()).rfind("I/O error ", 0), 0u) << e.what();
    }
    EXPECT_EQ(station.dir.Read("cur/K0107000.dat"), archive);
}

// Builds its own objects, as Station would create the data directories in its constructor. The
// filing must raise rather than make the missing directory or drop the lines silently.
TEST(FileStation, AMissingDataDirectoryRaises) {
    TempDir dir;
    TestClock clock;
    TMonthData month_data(clock);
    LineList new_lines = LinesOf({D(1, "01-03")});
    LineList remarks;
    const FilingPlace place{dir / "missing/", dir / "missing/", 7, 7, false, {}};
    EXPECT_THROW(month_data.FileStation(place, "K01", new_lines, remarks), FileError);
}

}  // namespace
}  // namespace pelerin
