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

// The system's labels as node_exporter writes them, in name order: its name and path as they
// show, escaped.
std::string Labels(const MetricsUpdate& update, const std::string& system,
                   const std::string& file) {
    return "system=\"" + system + "\",system_file=\"" + file + "\",system_id=\"" +
           MetricsSystemId(update.system_file) + "\"";
}

TEST(MetricsFile, PromtoolAndNodeExporterReadIt) {
    REQUIRE_PROGRAM("promtool", "prometheus");
    REQUIRE_PROGRAM("prometheus-node-exporter", "prometheus-node-exporter");
    const TempDir dir;
    MetricsUpdate nord =
        Update("NORD", "/srv/maaling/nord/NORD.bib", 1781000000, ExitStatus::kCompleted);
    StationHealth station;
    station.station = "12";
    station.last_time = "2026-06-09 12:00:00";
    station.completeness = 0.5;
    station.flat_values = {3};
    station.recorded_values = {1, 3};
    nord.stations = std::vector<StationHealth>{station};
    WriteMetrics(dir.Path(), nord);
    // A system of the same name and stations in another directory, whose last run failed.
    MetricsUpdate andet = Update("NORD", "/srv/andet/NORD.bib", 1781000000, ExitStatus::kNoAnswer);
    andet.stations = nord.stations;
    andet.stations->front().silent = true;
    WriteMetrics(dir.Path(), andet);
    // A system whose names need escaping and UTF-8, whose last run failed after one that
    // completed.
    MetricsUpdate odd =
        Update("S\xF8nder \"2\"", "/srv/s\xF8nder/S.bib", 1781000000, ExitStatus::kCompleted);
    station.station = "\xC6\\";
    station.flat_values = {};
    odd.stations = std::vector<StationHealth>{station};
    WriteMetrics(dir.Path(), odd);
    WriteMetrics(dir.Path(),
                 Update(odd.system, odd.system_file, 1781003600, ExitStatus::kNoAnswer));

    for (const auto& update : {nord, andet, odd}) {
        const std::string name = MetricsFileName(update.system, update.system_file);
        SCOPED_TRACE(name);
        const ProcessResult check = PromtoolCheckMetrics(dir / name);
        EXPECT_EQ(check.exit_code, 0) << check.out;
        EXPECT_EQ(check.out, "");
    }

    const NodeExporter exporter(dir.Path());
    ASSERT_TRUE(exporter.Ready());
    // A series collected twice fails the gathering without a scrape error: the counter of such
    // failures tells it on the next scrape.
    exporter.Scrape();
    const std::string scraped = exporter.Scrape();
    const std::string nord_labels = Labels(nord, "NORD", nord.system_file);
    const std::string andet_labels = Labels(andet, "NORD", andet.system_file);
    const std::string odd_labels =
        Labels(odd, "S\xC3\xB8nder \\\"2\\\"", "/srv/s\xC3\xB8nder/S.bib");
    for (const std::string& line : {
             std::string("node_textfile_scrape_error 0\n"),
             std::string("promhttp_metric_handler_errors_total{cause=\"gathering\"} 0\n"),
             "pelerin_last_run_exit_status{" + nord_labels + "} 0\n",
             "pelerin_station_flat{station=\"12\"," + nord_labels + ",value=\"3\"} 1\n",
             "pelerin_station_last_line_timestamp_seconds{station=\"12\"," + nord_labels +
                 "} 1.7809992e+09\n",
             "pelerin_station_silent{station=\"12\"," + nord_labels + "} 0\n",
             "pelerin_last_run_exit_status{" + andet_labels + "} 69\n",
             "pelerin_station_silent{station=\"12\"," + andet_labels + "} 1\n",
             "pelerin_last_run_exit_status{" + odd_labels + "} 69\n",
             "pelerin_last_completed_run_timestamp_seconds{" + odd_labels + "} 1.781e+09\n",
             "pelerin_station_silent{station=\"\xC3\x86\\\\\"," + odd_labels + "} 0\n",
             "pelerin_runs_total{" + odd_labels + "} 2\n",
         }) {
        EXPECT_NE(scraped.find(line), std::string::npos) << line << "\nin\n" << scraped;
    }
}

}  // namespace
}  // namespace pelerin
