// A run crashed at every step of writing, the station database's steps among them: the next
// run brings the database into line with the files.
#include <signal.h>

#include <mutex>

#include "Scene.h"
#include "store_support.h"

namespace pelerin {
namespace {

TEST(CrashPoint, EveryStepOfARunThatMirrorsCanBeCutAndTheNextRunHealsTheDatabase) {
    // A history of month files the database has not seen, so the run's mirror has many steps,
    // and a transfer of one line, so its filing has few.
    TempDir before;
    PrepareSystem(before);
    encoder::GeneratorSettings settings;
    settings.stations = 4;
    settings.days = 40;
    settings.damage = false;
    encoder::GeneratorState state;
    before.Write("data/pakdata/PakData.123", encoder::GenerateTransfer(settings, state));
    ASSERT_EQ(RunPelerin(before, {"--database", "none", "sys", "P"}).exit_code, 0);
    WriteTransfer(before, {R("K01", "9000", "20-03", "12:00", 1)});

    std::atomic<int> unhealed{0};
    std::mutex report;
    const int steps = CrashAtEveryStep(
        200, 12,
        [&](int k, const TempDir& dir) {
            std::filesystem::copy(before.Path(), dir.Path(),
                                  std::filesystem::copy_options::recursive);
            return RunCrashedAt(k, dir);
        },
        [&](int k, const TempDir& dir) {
            const ProcessResult next = RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir));
            const MirrorRows rows = SqliteRows(dir / "sys.sqlite", dir.Path());
            const MirrorRows files = RowsOfFiles(dir.Path(), {"data"});
            std::lock_guard<std::mutex> lock(report);
            if (next.exit_code != 0 || rows != files) {
                ++unhealed;
                ADD_FAILURE() << "crash at step " << k << ": the next run ended " << next.exit_code
                              << " " << next.err << " with " << rows.size() << " rows for "
                              << files.size() << " lines";
            }
        });
    std::printf("[ figures  ] %d steps of writing, %d crashes; %d databases not healed\n", steps,
                steps, unhealed.load());
}

}  // namespace
}  // namespace pelerin
