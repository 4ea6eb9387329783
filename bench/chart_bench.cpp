// The chart page as a run writes it after its mirror: twenty stations' readings over the 30
// days up to their last lines read from an SQLite file that holds 90 days of ten-minute
// lines, the page made and saved.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ChartContent.h"
#include "platform/FileSystem.h"
#include "store/LineRow.h"
#include "store/SqliteStore.h"

namespace pelerin {
namespace {

constexpr int kStations = 20;
constexpr int kDays = 90;

// Fills the store in one transaction, from Begin to Commit, and hands the tally a table holding
// each station's last line. The path is returned so that the caller can open the database afresh.
std::string MakeDatabase(const std::string& dir, RunTally& tally) {
    const std::string path = dir + "/bench.sqlite";
    const auto store = OpenSqliteStore(path);
    store->Begin("bench");
    store->AddDirectory("bench", dir);
    StationTable table;
    // A fixed seed and unsigned wrap-around give the same readings in every run, so timings can be
    // compared.
    uint32_t noise = 12345;
    for (int s = 1; s <= kStations; ++s) {
        char code[8];
        std::snprintf(code, sizeof code, "K%02d", s);
        std::vector<std::string> lines;
        // Room for all 90 * 24 * 6 = 12960 lines up front, so no string moves while rows are made
        // from them.
        lines.reserve(kDays * 24 * 6);
        std::vector<LineRow> rows;
        for (int i = 0; i < kDays * 24 * 6; ++i) {
            // The last i, 12959, gives 7775400 seconds: 31 March, 23:50.
            const DateTime t = AddSeconds({2026, 1, 1, 0, 0, 0}, int64_t{i} * 600);
            noise = noise * 1664525u + 1013904223u;
            char line[96];
            std::snprintf(line, sizeof line,
                          "%s %04d %02d-%02d %02d:%02d %06.1f %+06.2f %+06.3f %+06.1f 00000001",
                          code, i % 9999 + 1, t.day, t.month, t.hour, t.minute,
                          (noise >> 8) % 10000 / 10.0, (noise >> 4) % 10000 / 100.0 - 50,
                          (noise >> 12) % 10000 / 1000.0, (noise >> 16) % 10000 / 10.0);
            lines.emplace_back(line);
            rows.push_back(ReadLineRow(lines.back(), 2026, code));
        }
        store->AddLines(store->Group("bench", dir, code), rows);
        // Copied out, because the table outlives this station's lines.
        table.Append(code).Add(std::string(rows.back().line));
    }
    store->Commit();
    tally.TakeStations(table, LineList{});
    return path;
}

void BM_ChartPage(benchmark::State& state) {
    static const char* scratch = std::getenv("PELERIN_BENCH_DIR");
    std::string pattern =
        std::string(scratch != nullptr ? scratch : "/tmp") + "/pelerin-bench-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs the writable string.
    const std::string dir = ::mkdtemp(pattern.data());
    RunTally tally;
    const std::string database = MakeDatabase(dir, tally);
    size_t bytes = 0;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop only counts.
    for (auto _ : state) {
        // Opening the store is timed along with reading, rendering and saving; filling it is not.
        const auto store = OpenSqliteStore(database);
        const ChartPageContent content = ReadChartContent(
            *store, "bench", tally, {2026, 4, 1, 12, 0, 0}, 1775044800, 1775044860);
        const std::string page = ChartPageHtml(content);
        SaveFileAtomically(dir + "/benchgraf.html", page);
        bytes = page.size();
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ChartPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace pelerin
