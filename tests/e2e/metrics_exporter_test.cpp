// The metrics files as Prometheus's own tools read them: promtool's check, and node_exporter's
// textfile collector serving two systems' files side by side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metrics_support.h"
#include "support/TempDir.h"
#include "watch/Metrics.h"

namespace pelerin {
namespace {

// Writes metrics files for two made-up systems straight through WriteMetrics, without running the
// program, and has Prometheus's own tools read them. Update builds the part that the runs have in
// common; the test adds station health where it wants some. promtool first checks each file by
// itself, then node_exporter serves the folder and the scraped text is searched for exact samples.
MetricsUpdate Update(const std::string& system, const std::string& file, int64_t ended,
                     ExitStatus status) {
    MetricsUpdate update;
    update.system = system;
    update.system_file = file;
    update.run.system = system;
    update.run.started = ended - 60;
    update.run.ended = ended;
    update.run.exit_status = static_cast<int>(status);
    update.run.lines_new = 12;
    update.logger_zone = "Europe/Copenhagen";
    return update;
}

TEST(MetricsFile, PromtoolAndNodeExporterReadIt) {
    REQUIRE_PROGRAM("promtool", "prometheus");
    REQUIRE_PROGRAM("prometheus-node-exporter", "prometheus-node-exporter");
    const TempDir dir;
    MetricsUpdate nord =
        Update("NORD", "/srv/maaling/nord/NORD.bib", 1781000000, ExitStatus::kCompleted);
    StationHealth station;
    station.station = "12";
    // Local time in the logger's zone. Copenhagen is two hours ahead of UTC in June, so 12:00 is
    // 10:00 UTC, the 1.7809992e+09 expected below.
    station.last_time = "2026-06-09 12:00:00";
    station.completeness = 0.5;
    station.flat_values = {3};
    nord.stations = std::vector<StationHealth>{station};
    WriteMetrics(dir.Path(), nord);
    // A second system whose names need escaping and UTF-8, whose last run failed after one
    // that completed.
    MetricsUpdate odd =
        Update("S\xF8nder \"2\"", "/srv/s\xF8nder/S.bib", 1781000000, ExitStatus::kCompleted);
    // Latin-1 for a capital AE ligature, then one backslash. The scrape must show the letter as
    // the UTF-8 bytes C3 86 and the backslash doubled.
    station.station = "\xC6\\";
    station.flat_values = {};
    odd.stations = std::vector<StationHealth>{station};
    WriteMetrics(dir.Path(), odd);
    // Same system and system file, so this updates the file written just before, an hour later. It
    // carries no stations, yet the station sample, the time of the last completed run and the
    // count of 2 are expected to build on the earlier write.
    WriteMetrics(dir.Path(),
                 Update(odd.system, odd.system_file, 1781003600, ExitStatus::kNoAnswer));

    for (const auto& update : {nord, odd}) {
        const std::string name = MetricsFileName(update.system, update.system_file);
        SCOPED_TRACE(name);
        const ProcessResult check = PromtoolCheckMetrics(dir / name);
        EXPECT_EQ(check.exit_code, 0) << check.out;
        // promtool's standard error is joined to its output, so even a remark that leaves the exit
        // code at 0 fails here.
        EXPECT_EQ(check.out, "");
    }

    const NodeExporter exporter(dir.Path());
    ASSERT_TRUE(exporter.Ready());
    const std::string scraped = exporter.Scrape();
    // node_exporter writes the labels in name order.
    for (const char* line : {
             "node_textfile_scrape_error 0\n",
             "pelerin_last_run_exit_status{system=\"NORD\"} 0\n",
             "pelerin_station_flat{station=\"12\",system=\"NORD\",value=\"3\"} 1\n",
             "pelerin_station_last_line_timestamp_seconds{station=\"12\",system=\"NORD\"} "
             "1.7809992e+09\n",
             "pelerin_last_run_exit_status{system=\"S\xC3\xB8nder \\\"2\\\"\"} 69\n",
             "pelerin_last_completed_run_timestamp_seconds{system=\"S\xC3\xB8nder \\\"2\\\"\"} "
             "1.781e+09\n",
             "pelerin_station_silent{station=\"\xC3\x86\\\\\",system=\"S\xC3\xB8nder \\\"2\\\"\"} "
             "0\n",
             "pelerin_runs_total{system=\"S\xC3\xB8nder \\\"2\\\"\"} 2\n",
         }) {
        // Each expected line ends in a newline, which pins the whole value: a status of 6 could
        // not pass for 69, nor 20 runs for 2.
        EXPECT_NE(scraped.find(line), std::string::npos) << line << "\nin\n" << scraped;
    }
}

}  // namespace
}  // namespace pelerin
