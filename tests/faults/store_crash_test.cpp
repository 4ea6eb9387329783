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

    std::atomic<int> end{1 << 20};
    std::atomic<int> crashed{0};
    std::atomic<int> unhealed{0};
    std::mutex report;
    InParallel(200, 12, [&](int i) {
        const int k = i + 1;
        if (k > end) {
            return;
        }
        TempDir dir;
        std::filesystem::copy(before.Path(), dir.Path(), std::filesystem::copy_options::recursive);
        ProcessOptions options = In(dir);
        options.environment = {"PELERIN_CRASH_AT=" + std::to_string(k)};
        const ProcessResult run = RunProcess({PELERIN_CRASH_BINARY, "sys", "P"}, options);
        if (run.exit_code == 0) {
            int seen = end;
            while (k < seen && !end.compare_exchange_weak(seen, k)) {
            }
            return;
        }
        const ProcessResult next = RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir));
        const MirrorRows rows = SqliteRows(dir / "sys.sqlite", dir.Path());
        const MirrorRows files = RowsOfFiles(dir.Path(), {"data"});
        std::lock_guard<std::mutex> lock(report);
        crashed += run.exit_code == 128 + SIGKILL;
        EXPECT_EQ(run.exit_code, 128 + SIGKILL) << "step " << k << ": " << run.err;
        if (next.exit_code != 0 || rows != files) {
            ++unhealed;
            ADD_FAILURE() << "crash at step " << k << ": the next run ended " << next.exit_code
                          << " " << next.err << " with " << rows.size() << " rows for "
                          << files.size() << " lines";
        }
    });
    std::printf("[ figures  ] %d steps of writing, %d crashes; %d databases not healed\n",
                end.load() - 1, crashed.load(), unhealed.load());
    EXPECT_LT(end.load(), 200) << "the run never got past its crash steps";
    EXPECT_EQ(crashed.load(), end.load() - 1);
}

}  // namespace
}  // namespace pelerin
