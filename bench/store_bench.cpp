// Rows per second into the station database: SQLite in one transaction, PostgreSQL through
// COPY (when PELERIN_BENCH_POSTGRES names a database; bench/store_bench.sh starts one).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/LineRow.h"
#include "store/PostgresStore.h"
#include "store/SqliteStore.h"

namespace pelerin {
namespace {

// Ten-minute lines of one station with four values and status, as the rows of its file.
struct FileRows {
    std::vector<std::string> lines;  // what the rows point into
    std::vector<LineRow> rows;
};

FileRows Rows(int64_t count) {
    FileRows file;
    file.lines.reserve(static_cast<size_t>(count));
    file.rows.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const int minutes = static_cast<int>(i % (31 * 24 * 6)) * 10;
        char line[80];
        std::snprintf(line, sizeof line,
                      "K01 %04d %02d-03 %02d:%02d 0612.3 +10.56 +1.934 +181.1 00000001",
                      static_cast<int>(i % 9999 + 1), minutes / (24 * 60) + 1, minutes / 60 % 24,
                      minutes % 60);
        file.lines.emplace_back(line);
        file.rows.push_back(ReadLineRow(file.lines.back(), 2026, "K01"));
    }
    return file;
}

// Adds `rows` as the lines of a new file and station, in one transaction, as a mirror does.
void AddFileRows(StationStore& store, const std::vector<LineRow>& rows) {
    static int64_t iteration = 0;
    store.Begin("bench");
    StoredFile file;
    file.directory = "/bench";
    // Names of their own in a database that earlier runs of the benchmark filled.
    static const std::string run =
        std::to_string(::time(nullptr)) + "-" + std::to_string(::getpid());
    file.name = "K01-" + run + "-" + std::to_string(iteration++) + ".dat";
    file.station = "K01";
    store.AddFile("bench", file);
    store.AddLines(store.Group("bench", file.directory + file.name, "K01"), rows);
    store.Commit();
}

void BM_SqliteRows(benchmark::State& state) {
    const FileRows file = Rows(state.range(0));
    const std::vector<LineRow>& rows = file.rows;
    static const char* scratch = std::getenv("PELERIN_BENCH_DIR");
    std::string pattern =
        std::string(scratch != nullptr ? scratch : "/tmp") + "/pelerin-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern.data());
    const auto store = OpenSqliteStore(dir + "/bench.sqlite");
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop only counts.
    for (auto _ : state) {
        AddFileRows(*store, rows);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SqliteRows)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostgresRows(benchmark::State& state) {
    const char* url = std::getenv("PELERIN_BENCH_POSTGRES");
    if (url == nullptr) {
        state.SkipWithError("PELERIN_BENCH_POSTGRES names no database");
        return;
    }
    const FileRows file = Rows(state.range(0));
    const std::vector<LineRow>& rows = file.rows;
    const auto store = OpenPostgresStore(url);
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop only counts.
    for (auto _ : state) {
        AddFileRows(*store, rows);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PostgresRows)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pelerin
