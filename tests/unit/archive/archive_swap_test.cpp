#include "archive/ArchiveSwap.h"

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "support/TempDir.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

// A rebuild that dates a line anew changes the year note alone; the swap that fails after it
// put the note in place puts it back whole, the section of the file it left as it was too.
TEST(SwapIn, ASwapThatFailsHalfwayPutsTheYearNoteBackWhole) {
    const TempDir dir;
    dir.Write("DATA2026/K0126000.dat", CrLf({"K01 0001 01-01 00:00 0000.1 "}));
    dir.Write("DATA2026/YEARS.DAT", CrLf({"[K0126000.dat]", "2027 K01 0001 01-01 00:00 0000.1 "}));
    const Tree before = ReadTree(dir.Path());
    ReplayDisk result;
    result.Save(dir / "DATA2026/YEARS.DAT",
                LineList{"[K0126000.dat]", "2026 K01 0001 01-01 00:00 0000.1 "});
    // In a folder that is not there: the swap fails at it.
    result.Save(dir / "DATA2026/gone/K0126000.dat", LineList{"K01 0001 01-01 00:00 0000.1 "});
    const std::vector<FileChange> changes = {
        {dir / "DATA2026/YEARS.DAT", FileChange::Kind::kReplaced},
        {dir / "DATA2026/gone/K0126000.dat", FileChange::Kind::kMade}};
    EXPECT_THROW(SwapIn(result, changes, dir / "sys.bib.filing", "rebuild", "rebuilt",
                        SystemDirectories({dir / "DATA2026/"})),
                 FileError);
    EXPECT_EQ(ReadTree(dir.Path()), before);
}

}  // namespace
}  // namespace pelerin
