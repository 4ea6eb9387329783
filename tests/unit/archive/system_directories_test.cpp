/*
 * Asks SystemDirectories, built from one relative and one rooted data directory, which directory
 * holds a path. Holding answers with a trailing slash, or with an empty string when the path lies
 * in neither a data directory nor a year directory beside one.
 */
#include "archive/SystemDirectories.h"

#include <gtest/gtest.h>

namespace pelerin {
namespace {

TEST(SystemDirectories, APathLiesInTheDataDirectoryOrAYearDirectoryBesideIt) {
    const SystemDirectories dirs({"net/data", "/srv/maaling/DATA2026/"});
    struct Case {
        const char* legend;
        const char* path;
        const char* holding;
    };
    // Place and name count together: DATA2025 under /srv/maaling holds its files, while DATA2026
    // straight under /srv does not. Dot steps are resolved first, so net/./x/../DATA2027 counts as
    // net/DATA2027.
    const Case cases[] = {
        {"a file of the data directory", "net/data/K0126000.dat", "net/data/"},
        {"a file of its rawdata/", "net/data/rawdata/K0126123.dat", "net/data/"},
        {"a year directory beside it", "net/DATA2027/K0127000.dat", "net/DATA2027/"},
        {"the same, named the long way", "net/./x/../DATA2027/rawdata/K0127000.dat",
         "net/DATA2027/"},
        {"a year directory beside one named from the root", "/srv/maaling/DATA2025/YEARS.DAT",
         "/srv/maaling/DATA2025/"},
        {"a data directory itself", "net/data", ""},
        {"a directory beside it that is no year's", "net/DATA27/K0127000.dat", ""},
        {"one that climbs out", "net/data/../../K0126000.dat", ""},
        {"a directory of the same name elsewhere", "/srv/DATA2026/K0126000.dat", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(dirs.Holding(row.path), row.holding);
    }
    EXPECT_TRUE(dirs.IsYearDirectory("net/DATA2031/"));
    EXPECT_FALSE(dirs.IsYearDirectory("net/data/rawdata"));
}

}  // namespace
}  // namespace pelerin
