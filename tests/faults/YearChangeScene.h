// The first filing of a new year, recorded before it and filed by an undisturbed run: the
// files and the database's rows it leaves.
#pragma once

#include "Scene.h"
#include "store_support.h"
#include "turn_of_year_support.h"

namespace pelerin {

struct YearChangeScene {
    YearChangeScene() {
        LayOutTurnOfTheYear(before);
        const ProcessResult earlier = RunProcess({PELERIN_BINARY, "sys", "P"}, In(before));
        EXPECT_EQ(earlier.exit_code, 0) << earlier.err;
        RecordFirstOfTheYear(before);

        TempDir undisturbed;
        CopyTo(undisturbed);
        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys", "P"}, In(undisturbed));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        filed = Filed(undisturbed);
        rows = Rows(undisturbed);
    }
    void CopyTo(const TempDir& dir) const {
        std::filesystem::copy(before.Path(), dir.Path(), std::filesystem::copy_options::recursive);
    }
    // Every file but the pages, whose remarks tell of lines seen twice.
    static Tree Filed(const TempDir& dir) {
        Tree tree = ReadTree(dir.Path());
        tree.erase("sys.html");
        tree.erase("sysrem.html");
        return tree;
    }
    static MirrorRows Rows(const TempDir& dir) {
        return SqliteRows(dir / "sys.sqlite", dir.Path());
    }

    TempDir before;
    Tree filed;
    MirrorRows rows;
};

}  // namespace pelerin
