// The continuity check over long lists, and the filing of one day into a month's archive.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "KeepMemory.h"
#include "archive/MonthData.h"
#include "platform/FileSystem.h"
#include "support/TestClock.h"
#include "text/LineList.h"

namespace pelerin {
namespace {

std::string StationLine(int sequence, const DateTime& t, bool seconds) {
    char line[64];
    if (seconds) {
        std::snprintf(line, sizeof line, "K01 %04d %02d-%02d %02d:%02d:%02d 0012.3 -05.67 10100101",
                      sequence, t.day, t.month, t.hour, t.minute, t.second);
    } else {
        std::snprintf(line, sizeof line, "K01 %04d %02d-%02d %02d:%02d 0012.3 -05.67 10100101",
                      sequence, t.day, t.month, t.hour, t.minute);
    }
    return line;
}

// `count` lines of ten-second data; when damaged, every third line is a copy of the line
// before it or a line from an hour earlier.
LineList CheckInput(int64_t count, bool damaged) {
    LineList lines;
    lines.Lines().reserve(static_cast<size_t>(count));
    const DateTime start{2007, 1, 2, 0, 0, 0};
    int clean = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (damaged && i % 3 == 2) {
            if (i % 2 == 0) {
                lines.Add(lines.Lines().back());
            } else {
                lines.Add(StationLine(7, AddSeconds(start, 10 * clean - 3600), true));
            }
            continue;
        }
        lines.Add(StationLine(clean % 9999 + 1, AddSeconds(start, 10 * clean), true));
        ++clean;
    }
    return lines;
}

void BM_CheckSequence(benchmark::State& state) {
    if (!KeepFreedMemory()) {
        state.SkipWithError("mallopt failed");
        return;
    }
    const int64_t count = state.range(0);
    const LineList input = CheckInput(count, state.range(1) != 0);
    TestClock clock({2007, 6, 1, 0, 0, 0});
    TMonthData month_data(clock);
    LineList lines;
    LineList remarks;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop only counts.
    for (auto _ : state) {
        // Copying and freeing the lists is not part of the check.
        state.PauseTiming();
        lines = LineList();
        remarks = LineList();
        lines = input;
        state.ResumeTiming();
        month_data.CheckSequence(lines, remarks);
        benchmark::DoNotOptimize(lines.Lines().data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["per_line"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckSequence)
    ->ArgNames({"lines", "damaged"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Ten-minute data: `days` days from the first of the month `month`.
LineList TenMinuteLines(int month, int first_day, int days, int first_sequence) {
    LineList lines;
    const DateTime start{2007, month, first_day, 0, 0, 0};
    for (int i = 0; i < days * 144; ++i) {
        lines.Add(StationLine(first_sequence + i, AddSeconds(start, 600 * i), false));
    }
    return lines;
}

// Files a day of new lines into an archive of `archive_days` days of March; with 31 days the
// new day is 1 April and March moves out to its month file. A directory on tmpfs, where a
// flush to disk costs nothing, gives the time without the flush.
void FileStationBench(benchmark::State& state, const char* base, int archive_days) {
    std::string pattern = std::string(base) + "/pelerin-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string dir = pattern + "/";
    const std::string archive = TenMinuteLines(3, 1, archive_days, 1).Text();
    const LineList day = archive_days == 31 ? TenMinuteLines(4, 1, 1, 4465)
                                            : TenMinuteLines(3, archive_days + 1, 1, 4321);
    TestClock clock({2007, 4, 2, 8, 0, 0});
    TMonthData month_data(clock);
    LineList remarks;
    const FilingPlace place{dir, dir, 7, 7, false, {}};
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop only counts.
    for (auto _ : state) {
        state.PauseTiming();
        SaveFileAtomically(dir + "K0107000.dat", archive);
        std::filesystem::remove(dir + "K010703m.dat");
        LineList new_lines = day;
        state.ResumeTiming();
        month_data.FileStation(place, "K01", new_lines, remarks);
    }
    if (RemarksPresent(remarks)) {
        state.SkipWithError("the generated lines gave remarks");
    }
    std::filesystem::remove_all(pattern);
}

void BM_FileStationSameMonthFlushed(benchmark::State& state) {
    FileStationBench(state, "/tmp", 30);
}
void BM_FileStationSameMonthNoFlush(benchmark::State& state) {
    FileStationBench(state, "/dev/shm", 30);
}
void BM_FileStationNextMonthFlushed(benchmark::State& state) {
    FileStationBench(state, "/tmp", 31);
}
void BM_FileStationNextMonthNoFlush(benchmark::State& state) {
    FileStationBench(state, "/dev/shm", 31);
}
BENCHMARK(BM_FileStationSameMonthFlushed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStationSameMonthNoFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStationNextMonthFlushed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStationNextMonthNoFlush)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelerin
