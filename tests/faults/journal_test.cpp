// The journal of the first filing of a year, cut short where the old year's archives have been
// moved aside: put back where the file system has no hard links, refused where an old version
// is gone, and put back in a copy of the system as the copy's own.
#include <signal.h>
#include <sys/stat.h>

#include <regex>

#include "FileShim.h"
#include "YearChangeScene.h"

namespace pelerin {
namespace {

// The last station's archive is the last file the filing saves: every old archive that moves
// aside has moved by then, and its old version is the only copy of its lines but the one moved.
const char kLastSave[] = "E0126000.dat";

ProcessResult FileAgain(const TempDir& dir, const std::vector<std::string>& settings = {}) {
    return RunProcess({PELERIN_BINARY, "sys", "P"}, Shimmed(dir, settings));
}

long LinkCount(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_nlink) : 0;
}

TEST(Journal, WhereTheFileSystemHasNoHardLinksTheOldVersionsAreCopiesAndPutBackAsWell) {
    SKIP_WITHOUT_FILE_SHIM();
    const YearChangeScene scene;
    struct Case {
        const char* legend;
        const char* cut_at;
    };
    const Case cases[] = {
        {"cut at the year note, the first file saved", "YEARS.DAT"},
        {"cut at the new year's first archive", "B0127000.dat"},
        {"cut at the last file saved", kLastSave},
    };
    InParallel(3, 3, [&](int i) {
        const Case& row = cases[i];
        SCOPED_TRACE(row.legend);
        TempDir dir;
        scene.CopyTo(dir);
        std::vector<std::string> settings = KilledAt(row.cut_at);
        settings.push_back(kNoLinks);
        const ProcessResult cut = FileAgain(dir, settings);
        EXPECT_EQ(cut.exit_code, 128 + SIGKILL) << cut.err;
        // The old archive has moved aside: its old version is a copy, not a second name.
        EXPECT_EQ(LinkCount(dir / "DATA2026/.B0126000.dat.undo"), 1);
        const ProcessResult next = FileAgain(dir, {kNoLinks});
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_EQ(DifferingFiles(YearChangeScene::Filed(dir), scene.filed),
                  std::vector<std::string>{});
    });
}

TEST(Journal, AnOldVersionThatIsGoneWithItsFileStopsTheRollBackBeforeItRemovesAnything) {
    SKIP_WITHOUT_FILE_SHIM();
    const YearChangeScene scene;
    TempDir dir;
    scene.CopyTo(dir);
    ASSERT_EQ(FileAgain(dir, KilledAt(kLastSave)).exit_code, 128 + SIGKILL);
    // The old archive is in rawdata/ only, as the filing moved it; its old version is tidied
    // away by hand with the other hidden files.
    ASSERT_TRUE(dir.Exists("DATA2026/rawdata/B0126000.dat"));
    ASSERT_FALSE(dir.Exists("DATA2026/B0126000.dat"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
        if (entry.path().filename().string().find(".undo") != std::string::npos) {
            std::filesystem::remove(entry.path());
        }
    }
    const Tree tidied = ReadTree(dir.Path());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ProcessResult refused = FileAgain(dir);
        EXPECT_EQ(refused.exit_code, 74);
        EXPECT_NE(refused.err.find("cannot put back the filing that sys.bib.filing lists "
                                   "\"DATA2026/B0126000.dat\": neither it nor its old version "
                                   "DATA2026/.B0126000.dat.undo is there"),
                  std::string::npos)
            << refused.err;
        EXPECT_NE(LastWord(refused.err)
                      .find("nothing was put back, removed, fetched or filed: put "
                            "its old version back from a backup"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(DifferingFiles(ReadTree(dir.Path()), tidied), std::vector<std::string>{});
    }
}

// The journal as an earlier version wrote it: every file named from the root of `root`.
void NameFromTheRoot(const TempDir& dir, const std::string& root) {
    const std::string journal = dir.Read("sys.bib.filing");
    dir.Write("sys.bib.filing",
              std::regex_replace(journal, std::regex("\r\n(kept|made) "), "\r\n$1 " + root + "/"));
}

TEST(Journal, ASystemCopiedWithAFilingCutShortPutsBackItsOwnFilesAndNoOthers) {
    SKIP_WITHOUT_FILE_SHIM();
    const YearChangeScene scene;
    TempDir original;
    scene.CopyTo(original);
    ASSERT_EQ(FileAgain(original, KilledAt(kLastSave)).exit_code, 128 + SIGKILL);
    const Tree cut = ReadTree(original.Path());
    struct Case {
        const char* legend;
        bool from_the_root;
        bool of_the_original;
        int status;
    };
    const Case cases[] = {
        {"the journal names the files from the system's directory", false, false, 0},
        {"an earlier version's journal names the copy's own files from the root", true, false, 0},
        {"an earlier version's journal names the original's files", true, true, 74},
    };
    InParallel(3, 3, [&](int i) {
        const Case& row = cases[i];
        SCOPED_TRACE(row.legend);
        TempDir copy;
        std::filesystem::copy(original.Path(), copy.Path(),
                              std::filesystem::copy_options::recursive);
        if (row.from_the_root) {
            NameFromTheRoot(copy, row.of_the_original ? original.Path() : copy.Path());
        }
        const Tree copied = ReadTree(copy.Path());
        const ProcessResult run = FileAgain(copy);
        EXPECT_EQ(run.exit_code, row.status) << run.err;
        if (row.status == 0) {
            EXPECT_EQ(DifferingFiles(YearChangeScene::Filed(copy), scene.filed),
                      std::vector<std::string>{});
        } else {
            EXPECT_NE(run.err.find("lies outside the directories of sys.bib (DATA2026/"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(DifferingFiles(ReadTree(copy.Path()), copied), std::vector<std::string>{});
        }
        EXPECT_EQ(DifferingFiles(ReadTree(original.Path()), cut), std::vector<std::string>{});
    });
}

}  // namespace
}  // namespace pelerin
