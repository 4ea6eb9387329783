// pelerin --rebuild: archives filed afresh from the transfers kept in rawdata/, swapped in
// where they differ, the old files kept.
#include <gtest/gtest.h>

#include <functional>

#include "platform/RunLock.h"
#include "rebuild_support.h"
#include "store_support.h"

namespace pelerin {
namespace {

// Runs pelerin with --rebuild as a child process in scratch directories and checks the archives it
// leaves, its exit code and its printed account. Each test copies the good or the hurt side of a
// RebuildScene into a directory of its own, may edit it or block the run, and compares the outcome
// with the scene's good_tree or with a snapshot taken beforehand. The scene is only read, so
// several passes can start from the same files. Old files that were swapped out are looked up
// again in the folders that KeptFolders lists.
ProcessResult Rebuild(const TempDir& dir, std::vector<std::string> options) {
    std::vector<std::string> arguments{PELERIN_BINARY};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"--rebuild", "sys"});
    return RunProcess(arguments, In(dir));
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every file with its bytes and its modification time: what "no byte changed" leaves alone.
std::map<std::string, std::string> Stamped(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        if (entry.is_regular_file()) {
            // The key is the path inside this very directory, so two maps can only be equal when
            // both were taken of the same directory. With the time behind the "@", a file
            // rewritten with identical bytes still counts as changed.
            files[entry.path().string()] =
                dir.Read(std::filesystem::relative(entry.path(), dir.Path()).string()) + "@" +
                std::to_string(entry.last_write_time().time_since_epoch().count());
        }
    }
    return files;
}

TEST(Rebuild, ArchivesHurtWithJanuaryLinesTwiceAreFiledAsTheUndisturbedRunsFiledThem) {
    const RebuildScene scene;
    TempDir synced;
    RebuildScene::CopyTo(scene.good, synced);
    // A --sync over the good archives supplies the database rows that a rebuild of the hurt ones
    // has to arrive at.
    ASSERT_EQ(RunProcess({PELERIN_BINARY, "--sync", "sys"}, In(synced)).exit_code, 0);
    const MirrorRows rows = SqliteRows(synced / "sys.sqlite", synced.Path());

    struct Row {
        const char* legend;
        std::vector<std::string> options;
    };
    const Row rows_of_cases[] = {
        {"every year", {}},
        {"from the year whose first transfer the hurt archives belong to", {"--from", "2027"}},
    };
    for (const Row& row : rows_of_cases) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        // A rebuild alters its directory, so each case needs a new copy of the hurt archives.
        RebuildScene::CopyTo(scene.hurt, dir);
        std::vector<std::string> options = row.options;
        const ProcessResult rebuilt = Rebuild(dir, options);
        EXPECT_EQ(rebuilt.exit_code, 0) << rebuilt.err;
        EXPECT_EQ(rebuilt.err, "");
        // This has to hold although a folder with the old files now stands in DATA2026.
        EXPECT_EQ(ArchiveTree(dir), scene.good_tree);
        EXPECT_TRUE(Holds(rebuilt.out,
                          "B01: 0 lines added, 2 removed: DATA2026/B0126000.dat "
                          "removed\nD01: 0 lines added, 2 removed: "
                          "DATA2026/D0126000.dat removed\n"))
            << rebuilt.out;
        // The lines removed are held by the new files: none is only in the old ones.
        EXPECT_FALSE(Holds(rebuilt.out, "only in the old")) << rebuilt.out;
        // The kept copy must have the bytes of the hurt file, and one run makes one folder.
        // DATA2027 gets none, since no file there was swapped; the year given with --from does not
        // change that.
        const std::vector<std::string> folders = KeptFolders(dir, "DATA2026");
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(dir.Read("DATA2026/" + folders[0] + "/B0126000.dat"),
                  scene.hurt.Read("DATA2026/B0126000.dat"));
        EXPECT_EQ(KeptFolders(dir, "DATA2027"), std::vector<std::string>{});
        EXPECT_EQ(SqliteRows(dir / "sys.sqlite", dir.Path()), rows);

        // The second rebuild finds its own result in place and must have nothing left to do, which
        // also shows that the folder of kept files is not taken for archives.
        const ProcessResult again = Rebuild(dir, options);
        EXPECT_EQ(again.exit_code, 0) << again.err;
        EXPECT_TRUE(Holds(again.out, "pelerin: nothing differs; no file was changed\n"))
            << again.out;
    }
}

TEST(Rebuild, ARebuildOfUndisturbedArchivesChangesNoByte) {
    const RebuildScene scene;
    const std::vector<std::string> froms[] = {{}, {"--from", "2026"}, {"--from", "2027"}};
    for (const auto& from : froms) {
        // The year is the second element of the option pair, so it may only be read when the
        // vector is not empty.
        SCOPED_TRACE(from.empty() ? "every year" : "from " + from[1]);
        TempDir dir;
        RebuildScene::CopyTo(scene.good, dir);
        const auto before = Stamped(dir);
        const ProcessResult rebuilt = Rebuild(dir, from);
        EXPECT_EQ(rebuilt.exit_code, 0) << rebuilt.err;
        EXPECT_TRUE(Holds(rebuilt.out, "pelerin: nothing differs; no file was changed\n"))
            << rebuilt.out;
        EXPECT_EQ(Stamped(dir), before);
        // With nothing to file, the default database is not even created.
        EXPECT_FALSE(dir.Exists("sys.sqlite"));
    }
}

TEST(Rebuild, ALineOnlyTheOldFilesHoldIsReportedAndKept) {
    const RebuildScene scene;
    TempDir dir;
    RebuildScene::CopyTo(scene.good, dir);
    // The blank at the end is part of the line: the report must repeat it before its newline,
    // while the "\r\n" added below belongs to the file.
    const std::string by_hand = "B01 0099 05-02 10:00 0009.9 ";
    const std::string earlier_by_hand = "E01 0098 30-11 12:00 0009.8 ";
    dir.Write("DATA2027/B0127000.dat", dir.Read("DATA2027/B0127000.dat") + by_hand + "\r\n");
    dir.Write("DATA2026/E012611m.dat",
              dir.Read("DATA2026/E012611m.dat") + earlier_by_hand + "\r\n");
    // Read back after the edits and before any rebuild, these are the bytes that an untouched or a
    // kept file must still have.
    const std::string edited_2026 = dir.Read("DATA2026/E012611m.dat");
    const std::string edited_2027 = dir.Read("DATA2027/B0127000.dat");

    // From 2027 on, 2026 stands as it is, edit and all.
    const ProcessResult from = Rebuild(dir, {"--database", "none", "--from", "2027"});
    EXPECT_EQ(from.exit_code, 0) << from.err;
    EXPECT_TRUE(Holds(from.out,
                      "B01: 0 lines added, 1 removed: DATA2027/B0127000.dat replaced\n"
                      "  only in the old DATA2027/B0127000.dat: " +
                          by_hand + "\n"))
        << from.out;
    // E01 was edited in 2026 only, so any mention of it would mean that the run had looked before
    // its first year.
    EXPECT_FALSE(Holds(from.out, "E01")) << from.out;
    EXPECT_EQ(dir.Read("DATA2026/E012611m.dat"), edited_2026);
    const std::vector<std::string> folders = KeptFolders(dir, "DATA2027");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(dir.Read("DATA2027/" + folders[0] + "/B0127000.dat"), edited_2027);

    // Without --from the run reaches 2026 as well. B01 was put right by the run before, so E01 is
    // the edit still to be found, and afterwards the whole tree equals the good one.
    const ProcessResult every = Rebuild(dir, {"--database", "none"});
    EXPECT_EQ(every.exit_code, 0) << every.err;
    EXPECT_TRUE(Holds(every.out,
                      "E01: 0 lines added, 1 removed: DATA2026/E012611m.dat replaced\n"
                      "  only in the old DATA2026/E012611m.dat: " +
                          earlier_by_hand + "\n"))
        << every.out;
    EXPECT_EQ(ArchiveTree(dir), scene.good_tree);
}

TEST(Rebuild, ADatabaseThatFailsLeavesTheArchivesRebuiltAndSaysSo) {
    const RebuildScene scene;
    TempDir dir;
    RebuildScene::CopyTo(scene.hurt, dir);
    // SQLite creates a missing database file but not a missing folder, so opening this one has to
    // fail.
    const ProcessResult rebuilt =
        Rebuild(dir, {"--database", "sqlite:" + (dir / "no such folder/sys.sqlite")});
    EXPECT_EQ(rebuilt.exit_code, 79) << rebuilt.err;
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test of the prefix. The reason after the colon is left open.
    EXPECT_EQ(LastWord(rebuilt.err)
                  .rfind("the archives are rebuilt; the station database is "
                         "behind: ",
                         0),
              0u)
        << rebuilt.err;
    // The failure of the database does not undo the work on the archives.
    EXPECT_EQ(ArchiveTree(dir), scene.good_tree);
}

struct Refusal {
    const char* legend;
    // The lock is handed in by the caller so that it outlives this call and is still held while
    // the program runs.
    std::function<void(const TempDir&, RunLock&)> prepare;
    std::vector<std::string> arguments;
    int status;
    // Compared as the beginning of standard error, so a row may stop before the message does.
    std::string says;
};

TEST(Rebuild, RefusesAsTheRowsSayAndTouchesNothing) {
    const RebuildScene scene;
    const auto nothing = [](const TempDir&, RunLock&) {};
    const Refusal refusals[] = {
        {"a transfer acknowledged to the logger is not filed yet",
         [](const TempDir& dir, RunLock&) { dir.Write("sys.bib.pending", "number=27003\r\n"); },
         {"--rebuild", "sys"},
         75,
         "pelerin: sys.bib.pending records a transfer that the logger was told to forget and "
         "that is not filed yet; a run of the system files it first (pelerin sys P files it "
         "alone), then rebuild\n"},
        {"a run holds the system",
         [](const TempDir& dir, RunLock& lock) {
             // ASSERT_TRUE returns from the function it stands in, which must therefore return
             // void, as this lambda does.
             ASSERT_TRUE(lock.TryAcquire(dir / "sys.bib.lock"));
         },
         {"--rebuild", "sys"},
         75,
         "pelerin: sys.bib is in use by another run of pelerin; nothing was touched, try again "
         "later\n"},
        {"no such system",
         nothing,
         {"--rebuild", "other"},
         78,
         "pelerin: no system file other.bib"},
        {"a year that is no year",
         nothing,
         {"--rebuild", "sys", "--from", "27"},
         64,
         "pelerin: --from with --rebuild takes a year of four digits, such as 2026\n"},
    };
    for (const Refusal& row : refusals) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        // Hurt archives serve here because a rebuild that went ahead regardless would change them
        // and be seen in the tree.
        RebuildScene::CopyTo(scene.hurt, dir);
        RunLock lock;
        row.prepare(dir, lock);
        // Taken after prepare, so that what prepare itself wrote is not counted against the
        // program.
        const Tree before = ArchiveTree(dir);
        std::vector<std::string> arguments{PELERIN_BINARY};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const ProcessResult run = RunProcess(arguments, In(dir));
        EXPECT_EQ(run.exit_code, row.status) << run.err;
        EXPECT_EQ(run.err.rfind(row.says, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ArchiveTree(dir), before);
    }
}

}  // namespace
}  // namespace pelerin
