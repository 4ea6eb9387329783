// Readers of an SQLite file: --export and --overview only read, so they need no right to write
// the file and never wait behind a mirror that writes it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "store_support.h"
#include "support/Unprivileged.h"

namespace pelerin {
namespace {

const Rec kFirst = R("K01", "0001", "14-03", "10:00", 1);
const char kExported[] = "K01,2026-03-14 10:00:00,1,";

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

}  // namespace
}  // namespace pelerin
