// Readers of an SQLite file: --status, --export and --overview only read, so they need no right
// to write the file, never wait behind a mirror that writes it and leave nothing behind that
// would stop the collector.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "store_support.h"
#include "support/Unprivileged.h"

namespace pelerin {
namespace {

const Rec kFirst = R("K01", "0001", "14-03", "10:00", 1);
const char kExported[] = "K01,2026-03-14 10:00:00,1,";
const char kRunTime[] = "2026-03-14 10:05:00";

// Every entry of the directory with its owner, mode, size and time of change.
std::map<std::string, std::string> Entries(const TempDir& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        entries[entry.path().filename().string()] =
            std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " " +
            std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec);
    }
    return entries;
}

// A collector that runs as nobody, as the package's user runs.
ProcessOptions Collector(const TempDir& dir) {
    ProcessOptions options = FakedIn(dir, kRunTime);
    options.as_nobody = true;
    return options;
}

// A system whose one transfer is mirrored into sys.sqlite beside it.
void MirrorOneTransfer(const TempDir& dir) {
    PrepareSystem(dir);
    WriteTransfer(dir, {kFirst});
    ASSERT_EQ(RunPelerin(dir, {"sys", "P"}).exit_code, 0);
}

TEST(SqliteReaders, ReadACopyThatTheyMayNotWriteInADirectoryTheyMayNotWrite) {
    TempDir dir;
    MirrorOneTransfer(dir);
    // As an operator hands out a copy: the file alone, no log beside it, all read-only.
    std::filesystem::create_directory(dir / "copy");
    std::filesystem::copy_file(dir / "sys.sqlite", dir / "copy/sys.sqlite");
    ::chmod((dir / "copy/sys.sqlite").c_str(), 0444);
    ::chmod((dir / "copy").c_str(), 0555);
    ::chmod(dir.Path().c_str(), 0777);
    const struct {
        const char* legend;
        std::vector<std::string> arguments;
        const char* wanted;  // in the standard output
    } reads[] = {
        {"an export", {"--export", "sys"}, kExported},
        {"the overview, written beside the system", {"--overview", "o.html"}, ""},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.legend);
        std::vector<std::string> run = {"--database", "sqlite:copy/sys.sqlite"};
        run.insert(run.end(), read.arguments.begin(), read.arguments.end());
        const ProcessResult result = RunPelerin(dir, run, /*as_nobody=*/true);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_NE(result.out.find(read.wanted), std::string::npos) << result.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "copy/sys.sqlite-wal"));
}

TEST(SqliteReaders, ReadWhileAnotherConnectionHoldsAWriteTransaction) {
    TempDir dir;
    MirrorOneTransfer(dir);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "sys.sqlite").c_str(), &writer), SQLITE_OK);
    // A mirror in the middle of its transaction: the write lock taken, rows not committed.
    ASSERT_EQ(sqlite3_exec(writer,
                           "BEGIN IMMEDIATE; UPDATE pelerin_readings SET sequence = 9 WHERE "
                           "sequence = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(writer);
    const ProcessResult exported = RunPelerin(dir, {"--export", "sys"});
    EXPECT_EQ(exported.exit_code, 0) << exported.err;
    // What was committed, not what the writer has yet to commit.
    EXPECT_NE(exported.out.find(kExported), std::string::npos) << exported.out;
    const ProcessResult overview =
        RunPelerin(dir, {"--database", "sqlite:sys.sqlite", "--overview", "o.html"});
    EXPECT_EQ(overview.exit_code, 0) << overview.err;
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

TEST(SqliteReaders, ACheckLeavesNoFileAsRootOrNotAndTheCollectorRunsOnAfterIt) {
    TempDir dir;
    PrepareSystem(dir);
    WriteTransfer(dir, {kFirst});
    // The collector's directory, which its group may write in, as a monitoring user of that
    // group may.
    GiveToNobody(dir.Path());
    ::chmod(dir.Path().c_str(), 02775);
    ASSERT_EQ(RunProcess({PELERIN_BINARY, "sys", "P"}, Collector(dir)).exit_code, 0);
    const struct {
        const char* legend;
        bool as_monitor;  // or as root
        bool log_beside;  // the log and its index beside the file, as the collector keeps them
    } checks[] = {
        {"a user of the collector's group, the log beside the file", true, true},
        {"a user of the collector's group, no log beside the file", true, false},
        {"root, the log beside the file", false, true},
        {"root, no log beside the file", false, false},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.legend);
        if (!check.log_beside) {
            // As the collector of an earlier pelerin left them, removed as it closed.
            std::filesystem::remove(dir / "sys.sqlite-wal");
            std::filesystem::remove(dir / "sys.sqlite-shm");
        }
        const std::map<std::string, std::string> before = Entries(dir);
        ProcessOptions options = FakedIn(dir, kRunTime);
        options.as_monitor = check.as_monitor;
        const ProcessResult status = RunProcess({PELERIN_BINARY, "--status", "sys"}, options);
        EXPECT_EQ(status.exit_code, 0) << status.out;
        EXPECT_EQ(status.out.rfind("PELERIN OK - sys: 1 station reports;", 0), 0u) << status.out;
        EXPECT_EQ(Entries(dir), before);
        const ProcessResult sync = RunProcess({PELERIN_BINARY, "--sync", "sys"}, Collector(dir));
        EXPECT_EQ(sync.exit_code, 0) << sync.err;
        // Kept beside the file for the next reader.
        EXPECT_TRUE(dir.Exists("sys.sqlite-wal") && dir.Exists("sys.sqlite-shm"));
    }
}

TEST(SqliteReaders, WhatAReaderOfAnotherUserLeftIsClearedOnceNoProgramHasTheFileOpen) {
    TempDir scene;
    PrepareSystem(scene);
    WriteTransfer(scene, {kFirst});
    ASSERT_EQ(RunProcess({PELERIN_BINARY, "sys", "P"}, FakedIn(scene, kRunTime)).exit_code, 0);
    const struct {
        const char* legend;
        const char* log;  // the bytes of the log left beside the file
        bool held_open;   // by another program while the collector starts
        int exit_code;
        const char* said;  // in the standard error
    } cases[] = {
        {"an index and an empty log, as a check of an earlier pelerin left them", "", false, 0, ""},
        {"the same while another program has the file open", "", true, 79,
         "sys.sqlite-shm may not be written by this user, and another program has the "
         "database open;"},
        {"a log that holds transactions", "x", false, 79,
         "sys.sqlite-wal holds transactions that this user may not write;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        std::filesystem::copy(scene.Path(), dir.Path(), std::filesystem::copy_options::recursive);
        dir.Write("sys.sqlite-wal", c.log);
        GiveToNobody(dir.Path());
        for (const char* name : {"sys.sqlite-wal", "sys.sqlite-shm"}) {
            ASSERT_EQ(::chmod((dir / name).c_str(), 0444), 0);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown((dir / name).c_str(), kMonitorUid, 65534), 0);
            }
        }
        sqlite3* other = nullptr;
        if (c.held_open) {
            ASSERT_EQ(sqlite3_open_v2((dir / "sys.sqlite").c_str(), &other, SQLITE_OPEN_READONLY,
                                      nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "SELECT COUNT(*) FROM pelerin_files", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(other);
        }
        const ProcessResult sync = RunProcess({PELERIN_BINARY, "--sync", "sys"}, Collector(dir));
        EXPECT_EQ(sync.exit_code, c.exit_code) << sync.err;
        EXPECT_NE(sync.err.find(c.said), std::string::npos) << sync.err;
        struct stat index {};
        ASSERT_EQ(::stat((dir / "sys.sqlite-shm").c_str(), &index), 0);
        // The collector's own index in its place, or the one left as it was.
        EXPECT_EQ((index.st_mode & 0777) == 0444, c.exit_code != 0);
        if (other != nullptr) {
            sqlite3_close(other);
            const ProcessResult next =
                RunProcess({PELERIN_BINARY, "--sync", "sys"}, Collector(dir));
            EXPECT_EQ(next.exit_code, 0) << next.err;
        }
    }
}

}  // namespace
}  // namespace pelerin
