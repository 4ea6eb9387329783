// The cost of a mirror follows what changed: files passed over unread, lines added and
// removed, a month moved out costing no row, in SQLite through the same interface PostgreSQL
// serves.
#include "store/Mirror.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "store/SqliteStore.h"
#include "support/TempDir.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

// Gives a line of station K01 without a year, as the archives store it. The sequence number makes
// lines of the same day differ.
std::string Line(int sequence, const char* day_month) {
    char line[64];
    std::snprintf(line, sizeof line, "K01 %04d %s 12:00 0001.0 ", sequence, day_month);
    return line;
}

// The steps build on each other: each one finds the files and the database as the step before left
// them, so a new step in the middle changes the counts that follow. The counts are files read,
// rows added and rows removed, and rows is the total for K01 afterwards.
struct MirrorStep {
    const char* legend;
    std::function<void(const TempDir&)> change;
    bool read_all;
    MirrorCounts counts;
    size_t rows;
};

// Rows follow the lines, not the files that hold them. The last step shows it from the other side:
// with the month file gone its four lines, 1, 9, 2 and 3, are removed, and the two remaining files
// are read to find that out.
TEST(MirrorCost, FollowsWhatChangedAsTheRowsSay) {
    TempDir dir;
    const std::string data = dir / "data";
    // Opens in append mode, so the bytes already mirrored stay as they were and the file only
    // grows.
    const auto append = [](const std::string& path, const std::vector<std::string>& lines) {
        std::ofstream(path, std::ios::binary | std::ios::app) << CrLf(lines);
    };
    const MirrorStep steps[] = {
        {"a new archive",
         [&](const TempDir& d) {
             d.Write("data/K0126000.dat",
                     CrLf({Line(1, "30-03"), Line(2, "31-03"), Line(3, "31-03")}));
         },
         false,
         {1, 3, 0},
         3},
        {"nothing changed", [](const TempDir&) {}, false, {0, 0, 0}, 3},
        {"the archive only grew",
         [&](const TempDir&) {
             append(data + "/K0126000.dat", {Line(4, "01-04"), Line(5, "01-04")});
         },
         false,
         {1, 2, 0},
         5},
        {"March moved out: a new month file, the archive rewritten, no row changed",
         [&](const TempDir& d) {
             d.Write("data/K012603m.dat",
                     CrLf({Line(1, "30-03"), Line(2, "31-03"), Line(3, "31-03")}));
             d.Write("data/K0126000.dat", CrLf({Line(4, "01-04"), Line(5, "01-04")}));
         },
         false,
         {2, 0, 0},
         5},
        {"a line in the middle of the month file, as a late line is merged: the station read",
         [&](const TempDir& d) {
             d.Write("data/K012603m.dat", CrLf({Line(1, "30-03"), Line(9, "30-03"),
                                                Line(2, "31-03"), Line(3, "31-03")}));
         },
         false,
         {2, 1, 0},
         6},
        {"April moved out as lines came: the files that changed read, the new lines added",
         [&](const TempDir& d) {
             d.Write("data/K012604m.dat", CrLf({Line(4, "01-04"), Line(5, "01-04")}));
             d.Write("data/K0126000.dat", CrLf({Line(6, "01-05"), Line(7, "02-05")}));
         },
         false,
         {2, 2, 0},
         8},
        {"a file of rawdata/ and another file are no rows",
         [&](const TempDir& d) {
             // Carries an archive's name but lies one folder deeper, and must not be counted or
             // read as one.
             d.Write("data/rawdata/K0126000.dat", CrLf({Line(1, "30-03")}));
             d.Write("data/RSSI.DAT", CrLf({Line(0, "30-03")}));
         },
         false,
         {0, 0, 0},
         8},
        {"read all: every file read, nothing to do", [](const TempDir&) {}, true, {3, 0, 0}, 8},
        {"the month file gone",
         [&](const TempDir&) { std::filesystem::remove(data + "/K012603m.dat"); },
         false,
         {2, 0, 4},
         4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.legend);
        step.change(dir);
        // Opened anew for each step, so what the mirror knows of earlier files can come only from
        // the database file.
        const auto store = OpenSqliteStore(dir / "sys.sqlite");
        // The folder is given with a slash at its end, yet its group is found below as plain
        // "data".
        const MirrorCounts counts =
            MirrorSystem(*store, {"sys", dir.Path(), {data + "/"}, step.read_all});
        EXPECT_EQ(counts.files_read, step.counts.files_read);
        EXPECT_EQ(counts.rows_added, step.counts.rows_added);
        EXPECT_EQ(counts.rows_removed, step.counts.rows_removed);
        EXPECT_EQ(store->Lines(store->Group("sys", "data", "K01")).size(), step.rows);
    }
}

TEST(MirrorDirectories, AFolderTheDatabaseHoldsIsFoundAsTheDiskSpellsIt) {
    const struct {
        const char* legend;
        std::string folder;  // as the disk names it
    } folders[] = {
        {"a folder named in UTF-8", "m\xC3\xA5linger"},
        {"a folder named in Windows-1252", "m\xE5linger"},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.legend);
        TempDir dir;
        dir.Write(folder.folder + "/K0126000.dat", CrLf({Line(1, "30-03"), Line(2, "31-03")}));
        const auto store = OpenSqliteStore(dir / "sys.sqlite");
        EXPECT_EQ(MirrorSystem(*store, {"sys", dir.Path(), {dir / folder.folder}}).rows_added, 2);
        EXPECT_EQ(store->Directories("sys"), std::vector<std::string>{"målinger"});
        // A later mirror of another folder lists this one by the name the database holds.
        const MirrorCounts later = MirrorSystem(*store, {"sys", dir.Path(), {dir / "other"}});
        EXPECT_EQ(later.rows_removed, 0);
        EXPECT_EQ(store->Lines(store->Group("sys", folder.folder, "K01")).size(), 2u);
    }
}

std::string StationLine(const char* station, int sequence, const char* day_month) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %04d %s 12:00 0001.0 ", station, sequence, day_month);
    return line;
}

// A step of the year note's story: the change, what the mirror read and did, and the times of
// the rows of one station.
struct YearStep {
    const char* legend;
    std::function<void(const TempDir&)> change;
    MirrorCounts counts;
    const char* station;
    // A multiset, because the order of the rows does not matter here but two rows at the same time
    // must both count.
    std::multiset<std::string> times;
};

// A line takes the year of its file's name, 2026 here, unless YEARS.DAT notes another for it under
// that file's section. The steps change notes and archives in turn and check that only the
// stations concerned are read again.
TEST(MirrorYears, RowsTakeTheNotedYearAndAChangedSectionDatesTheStationAgain) {
    TempDir dir;
    const std::string k1 = StationLine("K01", 1, "01-01");
    const std::string k2 = StationLine("K01", 2, "02-01");
    const std::string k3 = StationLine("K01", 3, "03-01");
    const std::string k4 = StationLine("K01", 4, "01-02");
    const std::string m1 = StationLine("K02", 1, "01-01");
    const std::string c1 = StationLine("K03", 1, "01-01");
    const std::string c2 = StationLine("K03", 2, "02-01");
    // Writes the whole note file anew, so a step must repeat the sections it wants to keep.
    const auto note = [&](const TempDir& d, const std::vector<std::string>& lines) {
        d.Write("DATA2026/YEARS.DAT", CrLf(lines));
    };
    const YearStep steps[] = {
        {"January lines in the old year's archive, noted as the next year's",
         [&](const TempDir& d) {
             d.Write("DATA2026/K0126000.dat", CrLf({k1, k2}));
             note(d, {"[K0126000.dat]", "2027 " + k1, "2027 " + k2});
         },
         {1, 2, 0},
         "K01",
         {"2027-01-01 12:00:00", "2027-01-02 12:00:00"}},
        {"the note rewritten for another station's file: K01's not read",
         [&](const TempDir& d) {
             // The note file changes, but K01's section in it stays the same, so K02's new archive
             // is the one file read.
             d.Write("DATA2026/K0226000.dat", CrLf({m1}));
             note(d,
                  {"[K0126000.dat]", "2027 " + k1, "2027 " + k2, "[K0226000.dat]", "2027 " + m1});
         },
         {1, 1, 0},
         "K02",
         {"2027-01-01 12:00:00"}},
        {"K01's section loses a line, its archive unchanged: the line dated again",
         [&](const TempDir& d) {
             // Without its note the second line falls back to 2026. Its row is replaced, which
             // counts as one added and one removed although the archive did not change.
             note(d, {"[K0126000.dat]", "2027 " + k1, "[K0226000.dat]", "2027 " + m1});
         },
         {1, 1, 1},
         "K01",
         {"2027-01-01 12:00:00", "2026-01-02 12:00:00"}},
        {"the archive grows by a noted line: the station read again, the line added",
         [&](const TempDir& d) {
             d.Write("DATA2026/K0126000.dat", CrLf({k1, k2, k3}));
             note(d,
                  {"[K0126000.dat]", "2027 " + k1, "2027 " + k3, "[K0226000.dat]", "2027 " + m1});
         },
         {1, 1, 0},
         "K01",
         {"2027-01-01 12:00:00", "2026-01-02 12:00:00", "2027-01-03 12:00:00"}},
        {"January moves out and takes its notes along: no row changes but the new line's",
         [&](const TempDir& d) {
             // The notes move to the month file's section with the lines. The second line has no
             // note in either place and stays in 2026, so the one new row is that of the fourth
             // line, noted under the archive.
             d.Write("DATA2026/K012601m.dat", CrLf({k1, k2, k3}));
             d.Write("DATA2026/K0126000.dat", CrLf({k4}));
             note(d, {"[K012601m.dat]", "2027 " + k1, "2027 " + k3, "[K0226000.dat]", "2027 " + m1,
                      "[K0126000.dat]", "2027 " + k4});
         },
         {2, 1, 0},
         "K01",
         {"2027-01-01 12:00:00", "2026-01-02 12:00:00", "2027-01-03 12:00:00",
          "2027-02-01 12:00:00"}},
        {"an archive of before year notes: a January line of the next year's first transfer",
         [&](const TempDir& d) {
             d.Write("DATA2026/K0326000.dat", CrLf({c1, c2}));
             // K03 has no section in the note file. Its first line also stands in this transfer of
             // 2027 and is dated 2027 by it; the second does not and stays in 2026. This file is
             // not counted among those read.
             d.Write("DATA2027/rawdata/K0327001.dat", CrLf({c1}));
         },
         {1, 2, 0},
         "K03",
         {"2027-01-01 12:00:00", "2026-01-02 12:00:00"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.legend);
        step.change(dir);
        const auto store = OpenSqliteStore(dir / "sys.sqlite");
        const MirrorCounts counts = MirrorSystem(*store, {"sys", dir.Path(), {dir / "DATA2026"}});
        EXPECT_EQ(counts.files_read, step.counts.files_read);
        EXPECT_EQ(counts.rows_added, step.counts.rows_added);
        EXPECT_EQ(counts.rows_removed, step.counts.rows_removed);
        std::multiset<std::string> times;
        for (const StoredLine& line : store->Lines(store->Group("sys", "DATA2026", step.station))) {
            times.insert(line.time);
        }
        EXPECT_EQ(times, step.times);
    }
}

}  // namespace
}  // namespace pelerin
