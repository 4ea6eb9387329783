// The year directories owed to the station database: named as the database names them,
// saved only when the list changes, read back as paths, cleared after a mirror.
#include "app/UnmirroredList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "support/TempDir.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

// Tells a list written anew from one left alone even when the bytes are equal: a save that puts a
// new file in place of the old gives another inode. A missing file gives 0.
ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct OweStep {
    const char* legend;
    std::function<void(const TempDir&)> step;
    std::string bytes;  // of the list afterwards; empty: no list
    bool saved;         // the list was written again
};

// The steps share one directory and build on each other, so their order matters: the second can
// only find nothing to save because the first wrote the list.
TEST(UnmirroredList, HoldsEachDirectoryOnceAndIsSavedOnlyWhenItChanges) {
    TempDir dir;
    const std::string sys = dir / "nord/sys";
    const OweStep steps[] = {
        {"a year-changing pass: its data directory and the one before",
         [&](const TempDir& d) {
             OweDirectories(sys, {d / "nord/DATA2027/", d / "nord/DATA2026/"});
         },
         "DATA2027\r\nDATA2026\r\n", true},
        {"the next pass, into the same directory by another path: nothing to save",
         [&](const TempDir& d) {
             // Both spellings come down to nord/DATA2027, though neither that directory nor
             // rawdata exists on disk.
             OweDirectories(sys, {d / "nord/./DATA2027", d / "nord/rawdata/../DATA2027/"});
         },
         "DATA2027\r\nDATA2026\r\n", false},
        {"a directory beside the system's own",
         [&](const TempDir& d) { OweDirectories(sys, {d / "archive/DATA2025/"}); },
         "DATA2027\r\nDATA2026\r\n../archive/DATA2025\r\n", true},
        {"cleared once a mirror committed", [&](const TempDir&) { ClearUnmirrored(sys); }, "",
         false},
        {"cleared again: nothing there", [&](const TempDir&) { ClearUnmirrored(sys); }, "", false},
    };
    std::filesystem::create_directories(dir / "nord");
    // No list exists yet, so the first save counts as a change from 0.
    ino_t inode = 0;
    for (const auto& row : steps) {
        SCOPED_TRACE(row.legend);
        row.step(dir);
        EXPECT_EQ(dir.Exists("nord/sys.bib.unmirrored"), !row.bytes.empty());
        // With the list gone there are no bytes or inode to compare, and saved is not looked at.
        if (row.bytes.empty()) {
            continue;
        }
        EXPECT_EQ(dir.Read("nord/sys.bib.unmirrored"), row.bytes);
        const ino_t now = InodeOf(dir / "nord/sys.bib.unmirrored");
        EXPECT_EQ(now != inode, row.saved);
        inode = now;
    }
}

TEST(UnmirroredList, ReadsBackAsPathsFromTheSystemFilesDirectory) {
    TempDir dir;
    EXPECT_EQ(UnmirroredDirectories(dir / "sys"), std::vector<std::string>{});
    // The blank line is skipped, the relative names are joined to the system file's directory with
    // their ".." kept, and the absolute path stays as it is.
    dir.Write("sys.bib.unmirrored", CrLf({"DATA2027", "", "../DATA2026", "/srv/maaling/DATA2025"}));
    EXPECT_EQ(
        UnmirroredDirectories(dir / "sys"),
        (std::vector<std::string>{dir / "DATA2027", dir / "../DATA2026", "/srv/maaling/DATA2025"}));
}

}  // namespace
}  // namespace pelerin
