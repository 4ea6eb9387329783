// The journal of the first filing of a year, cut short where the old year's archives have been
// moved aside.
#include <signal.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace pelerin
