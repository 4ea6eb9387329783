// Decoding and sorting a large transfer as the run does it: the real sorters, pumping after
// every record through the real serial link module.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "KeepMemory.h"
#include "decode/DecodeRecord.h"
#include "decode/Sorters.h"
#include "link/ComUnit.h"
#include "platform/ByteFile.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "support/RecordingFrontEnd.h"
#include "tools/encoder/RecordEncoder.h"

namespace pelerin {
namespace {

constexpr size_t kTransferBytes = 12 * 1024 * 1024;
constexpr int kStations = 24;

// Stations of different layouts reporting in turn, RSSI records, and now and then the
// damage a serial line does.
std::string SyntheticTransfer() {
    std::string bytes;
    uint32_t random = 1;
    int sequence[kStations] = {};
    for (int i = 0; bytes.size() < kTransferBytes; ++i) {
        const int station = i % kStations;
        encoder::RecordDescription record;
        record.station = "S" + TwoDigits(station);
        sequence[station] = sequence[station] % 9999 + 1;
        record.sequence = TwoDigits(sequence[station] / 100) + TwoDigits(sequence[station] % 100);
        const int minutes = i / kStations;
        record.date =
            TwoDigits(1 + minutes / 1440 % 28) + "-" + TwoDigits(1 + minutes / 40320 % 12);
        record.time = TwoDigits(minutes / 60 % 24) + ":" + TwoDigits(minutes % 60);
        if (station % 2 == 0) {
            record.time += ":00";
        }
        const int values = i % 40 == 0 ? 1 : 2 + station % 7;
        for (int v = 0; v < values; ++v) {
            random = random * 1103515245u + 12345u;
            record.values.push_back({(random >> 31) != 0,
                                     static_cast<uint16_t>(random >> 17 & 0x7FFF),
                                     static_cast<uint8_t>(v % 5), static_cast<uint8_t>(1 + v % 6)});
        }
        if (station % 3 != 0) {
            record.status = static_cast<uint8_t>(random >> 8);
        }
        if (i % 40 == 0) {
            record.sequence = "0000";
        }
        if (i % 3001 == 0) {
            record.date = "31-02";
        }
        if (i % 997 == 0) {
            record.doubled_marker = true;
        }
        if (i % 1499 == 0) {
            record.length_byte = 0x7F;
        }
        if (i % 499 == 0) {
            bytes += std::string("\x00\x55\x0D\x0A", 4);
        }
        bytes += encoder::EncodeRecord(record);
    }
    return bytes;
}

// The transfer on disk for as long as the benchmarks run.
class TransferOnDisk {
  public:
    TransferOnDisk() {
        char name[] = "/tmp/pelerin-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0) {
            throw std::runtime_error("cannot create a file in /tmp");
        }
        ::close(fd);
        path_ = name;
        const std::string bytes = SyntheticTransfer();
        ByteFile file;
        file.Create(path_);
        file.Write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        file.Close();
    }
    ~TransferOnDisk() { std::remove(path_.c_str()); }
    TransferOnDisk(const TransferOnDisk&) = delete;
    TransferOnDisk& operator=(const TransferOnDisk&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

const std::string& TransferPath() {
    static const TransferOnDisk transfer;
    return transfer.Path();
}

// A port that was never opened: the pump then looks at the front end only, as in a
// process-only run.
class ClosedPort : public ISerialPort {
  public:
    void Open(const LineSettings&) override {}
    bool IsOpen() const override { return false; }
    void Close() override {}
    bool SetDTR(bool) override { return false; }
    bool SetRTS(bool) override { return false; }
    int Write(const uint8_t*, int) override { return -1; }
    int Read(uint8_t*, int) override { return 0; }
    int BytesWaiting() override { return 0; }
    int PollHandle() const override { return -1; }
};

// Everything a sorter works with in the program, the pump a TComUnit with its port closed.
struct Run {
    Run() : com_unit(port, front_end, clock) {
        for (int i = 1; i <= 6; ++i) {
            system_lines.Add("line");
        }
        for (int s = 0; s < kStations; ++s) {
            system_lines.Add("S" + TwoDigits(s));
        }
    }
    SortContext Context() {
        SortCallbacks callbacks{[this] { front_end.StepProgress(); },
                                [this] { return com_unit.ProcessMessages(); }};
        return {stop, std::move(callbacks), clock, errors, rssi, stations, system_lines, progress};
    }

    bool stop = false;
    RecordingFrontEnd front_end;
    RealClock clock;
    ClosedPort port;
    TComUnit com_unit;
    LineList errors;
    LineList rssi;
    StationTable stations;
    TextList system_lines;
    SortProgress progress;
};

template <void (*Sort)(TransferReader&, const SortContext&)>
void BM_DecodeAndSort(benchmark::State& state) {
    if (!KeepFreedMemory()) {
        state.SkipWithError("mallopt failed");
        return;
    }
    const std::string& path = TransferPath();
    int64_t bytes = 0;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop only counts.
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<Run>();
        ByteFile file;
        file.OpenRead(path);
        bytes = file.Size();
        run->progress.step_size = bytes / 100;
        run->front_end.SetProgressRange(0, 100, 1);
        state.ResumeTiming();

        TransferReader reader(file);
        Sort(reader, run->Context());

        state.PauseTiming();
        state.counters["errors"] = static_cast<double>(run->errors.Count());
        state.counters["rssi"] = static_cast<double>(run->rssi.Count());
        state.counters["pumps_seen"] = static_cast<double>(run->front_end.pumps);
        run.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}
// The machine may be shared: run with --benchmark_repetitions and read the median.
BENCHMARK_TEMPLATE(BM_DecodeAndSort, SortFromData)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodeAndSort, SortFromList)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state) {
    const std::string& path = TransferPath();
    int64_t bytes = 0;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop only counts.
    for (auto _ : state) {
        ByteFile file;
        file.OpenRead(path);
        bytes = file.Size();
        TransferReader reader(file);
        std::string line;
        bool date_valid = false;
        do {
            DecodeRecord(reader, 2006, line, date_valid);
        } while (!line.empty());
    }
    state.SetBytesProcessed(bytes * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);

// A pump with nothing pending, as the sorters call it after every record.
void BM_IdlePump(benchmark::State& state) {
    Run run;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the benchmark loop only counts.
    for (auto _ : state) {
        benchmark::DoNotOptimize(run.com_unit.ProcessMessages());
    }
}
BENCHMARK(BM_IdlePump);

}  // namespace
}  // namespace pelerin
