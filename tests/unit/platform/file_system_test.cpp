/*
 * Checks the file functions on real files and then the directory locks. Each test works in its own
 * TempDir and reads the directory back afterwards, so it sees leftovers as well as results. The
 * lock test alone uses a second thread, because it needs one holder to wait while another lets go.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "platform/Errors.h"
#include "platform/RunLock.h"

#include "support/TempDir.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

TEST(FindFiles, OrdinaryVisibleFilesInNameOrder) {
    TempDir dir;
    for (const char* name : {"b.bib", "a.bib", ".hidden.bib", "c.bibx", "rawK01.bib"}) {
        dir.Write(name, "x");
    }
    std::filesystem::create_directory(dir / "d.bib");
    // The hidden name, the longer ending .bibx and the directory d.bib are left out, and the rest
    // is sorted although it was written in another order.
    EXPECT_EQ(FindFiles(dir / "*.bib"),
              (std::vector<std::string>{dir / "a.bib", dir / "b.bib", dir / "rawK01.bib"}));
    EXPECT_EQ(FindFiles(dir / "???K01.bib"), std::vector<std::string>{dir / "rawK01.bib"});
    EXPECT_TRUE(FindFiles(dir / "missing/*.bib").empty());
}

TEST(FileSystem, MoveNeverReplacesAnExistingFile) {
    TempDir dir;
    dir.Write("from", "new");
    dir.Write("to", "old");
    EXPECT_FALSE(MoveFileNoReplace(dir / "from", dir / "to"));
    EXPECT_EQ(dir.Read("to"), "old");
    EXPECT_TRUE(MoveFileNoReplace(dir / "from", dir / "other"));
    EXPECT_EQ(dir.Read("other"), "new");
    EXPECT_FALSE(dir.Exists("from"));
    // The source has already been moved away, and a missing source gives false as well.
    EXPECT_FALSE(MoveFileNoReplace(dir / "from", dir / "again"));
}

// A filing cut short before it changed a file it kept finds the file and its old version one
// file under two names; putting it back leaves one.
TEST(FileSystem, RenameOverASecondNameOfTheSameFileLeavesOneName) {
    TempDir dir;
    dir.Write("K0126000.dat", "old");
    LinkOrCopyFile(dir / "K0126000.dat", dir / ".K0126000.dat.undo");
    // POSIX rename does nothing and reports success when both names are links to one file, so
    // RenameOver has to see to it that the first name goes.
    RenameOver(dir / ".K0126000.dat.undo", dir / "K0126000.dat");
    EXPECT_EQ(ReadTree(dir.Path()), (Tree{{"K0126000.dat", "old"}}));
}

TEST(FileSystem, SaveNewFileNeverReplacesAndLeavesNothingElse) {
    TempDir dir;
    dir.Write("old", "old");
    // Caught by hand because the error code is checked too; a call that returns normally is
    // reported as a failure.
    try {
        SaveNewFile(dir / "old", "new");
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const FileError& error) {
        EXPECT_EQ(error.Code(), EEXIST);
    }
    SaveNewFile(dir / "fresh", "new");
    EXPECT_EQ(ReadTree(dir.Path()), (Tree{{"old", "old"}, {"fresh", "new"}}));
}

TEST(FileSystem, ForceDirectoriesMakesEveryMissingLevel) {
    TempDir dir;
    EXPECT_TRUE(ForceDirectories(dir / "a/b/c/"));
    EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
    // FileExists is false for a directory, so it cannot stand in for DirectoryExists.
    EXPECT_FALSE(FileExists(dir / "a/b"));
    dir.Write("file", "x");
    // An ordinary file in the path cannot hold a directory. CreateDir, below, makes one level only
    // and fails when the parent is missing.
    EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
    EXPECT_FALSE(CreateDir(dir / "missing/x"));
}

}  // namespace
}  // namespace pelerin

namespace pelerin {
namespace {

TEST(FileSystem, OnlyTemporariesOfProcessesThatAreGoneAreRemoved) {
    TempDir dir;
    const std::string mine = ".sys.html.tmp" + std::to_string(::getpid()) + ".0";
    // Each name is kept for its own reason: two are no temporaries, "12a" is not a process number,
    // and the last belongs to this running process.
    const char* const kept[] = {"sys.html", ".hidden", ".x.tmp12a.3", mine.c_str()};
    for (const char* name : kept) {
        dir.Write(name, "x");
    }
    // No process has a number this high.
    dir.Write(".K0126000.dat.tmp999999999.7", "half");
    RemoveStaleTemporaries(dir.Path());
    for (const char* name : kept) {
        EXPECT_TRUE(dir.Exists(name)) << name;
    }
    EXPECT_FALSE(dir.Exists(".K0126000.dat.tmp999999999.7"));
}

}  // namespace
}  // namespace pelerin

namespace pelerin {
namespace {

TEST(FileSystem, AFailedSaveLeavesNoTemporaryFileBehind) {
    TempDir dir;
    // A file cannot be renamed over a directory, so this save cannot be completed.
    std::filesystem::create_directory(dir / "taken");
    EXPECT_THROW(SaveFileAtomically(dir / "taken", "bytes"), FileError);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_EQ(entry.path().filename(), "taken");
    }
}

}  // namespace
}  // namespace pelerin

namespace pelerin {
namespace {

// A lock another process holds, as a second open of the directory holds it to the kernel.
TEST(DirectoryLocks, AHeldDirectoryIsWaitedForAndNamedAsGivenOneNamedTwiceIsLockedOnce) {
    TempDir dir;
    for (const char* sub : {"a", "b"}) {
        std::filesystem::create_directory(dir / sub);
    }
    std::filesystem::create_directory_symlink(dir / "a", dir / "also-a");
    const auto never = [](const std::string& name) {
        throw std::runtime_error("waited for " + name);
    };
    DirectoryLocks first;
    // b and a are free, so `never` must not be called. "a/" and the link also-a lead to one
    // directory and the missing one is passed over, which leaves two locks.
    first.Acquire({dir / "b", dir / "a/", dir / "also-a", dir / "missing"}, never);
    EXPECT_EQ(first.Count(), 2u);

    std::promise<std::string> waited;
    DirectoryLocks second;
    std::thread other([&] {
        second.Acquire({dir / "a/."}, [&](const std::string& name) { waited.set_value(name); });
    });
    // Waiting for the report makes sure the second holder has met the lock before it is released;
    // the name comes back as it was given, "a/." and not a resolved path.
    EXPECT_EQ(waited.get_future().get(), dir / "a/.");
    // Must come before the join, since the other thread cannot finish while this lock is held.
    first.Release();
    other.join();
    EXPECT_EQ(second.Count(), 1u);
    // b is free again but `second` still holds a, so this call has to wait and `never` throws.
    EXPECT_THROW(DirectoryLocks().Acquire({dir / "b", dir / "a"}, never), std::runtime_error);
}

}  // namespace
}  // namespace pelerin
