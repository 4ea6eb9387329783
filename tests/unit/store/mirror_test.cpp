// The cost of a mirror follows what changed: files passed over unread, lines added and
// removed, a month moved out costing no row, in SQLite through the same interface PostgreSQL
// serves.
#include "store/Mirror.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "store/SqliteStore.h"
#include "support/TempDir.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

std::string Line(int sequence, const char* day_month) {
    char line[64];
    std::snprintf(line, sizeof line, "K01 %04d %s 12:00 0001.0 ", sequence, day_month);
    return line;
}

struct MirrorStep {
    const char* legend;
    std::function<void(const TempDir&)> change;
    bool read_all;
    MirrorCounts counts;
    size_t rows;
};

TEST(MirrorCost, FollowsWhatChangedAsTheRowsSay) {
    TempDir dir;
    const std::string data = dir / "data";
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
        const auto store = OpenSqliteStore(dir / "sys.sqlite");
        const MirrorCounts counts =
            MirrorSystem(*store, {"sys", dir.Path(), {data + "/"}, step.read_all});
        EXPECT_EQ(counts.files_read, step.counts.files_read);
        EXPECT_EQ(counts.rows_added, step.counts.rows_added);
        EXPECT_EQ(counts.rows_removed, step.counts.rows_removed);
        EXPECT_EQ(store->Lines(store->Group("sys", "data", "K01")).size(), step.rows);
    }
}

}  // namespace
}  // namespace pelerin
