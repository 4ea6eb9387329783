// The metrics of runs of the real program, as node_exporter serves them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metrics_support.h"
#include "store_support.h"
#include "watch/Metrics.h"
#include "watch_support.h"

namespace pelerin {
namespace {

// A run at 12:05 UTC of a logger whose clock keeps Danish time.
ProcessResult RunWithMetrics(const TempDir& dir, const std::string& metrics,
                             const std::vector<std::string>& arguments) {
    ProcessOptions options = FakedIn(dir, "2026-03-14 12:05:00");
    options.environment.insert(
        options.environment.end(),
        {"TZ=UTC", "PELERIN_LOGGER_TZ=Europe/Copenhagen", "PELERIN_FLAT_AFTER=90m"});
    std::vector<std::string> command = {PELERIN_BINARY, "--metrics", metrics};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command, options);
}

// The samples of `scraped` that begin with `prefix`, whole lines.
std::vector<std::string> Samples(const std::string& scraped, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < scraped.size()) {
        size_t end = scraped.find('\n', start);
        end = end == std::string::npos ? scraped.size() : end;
        if (scraped.compare(start, prefix.size(), prefix) == 0) {
            lines.push_back(scraped.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

TEST(MetricsRun, ACompletedRunThenAFailedOneAsNodeExporterServesThem) {
    REQUIRE_PROGRAM("promtool", "prometheus");
    REQUIRE_PROGRAM("prometheus-node-exporter", "prometheus-node-exporter");
    const TempDir dir;
    const TempDir metrics;
    // K01 reports until 12:00; K02 stopped at two o'clock with its value at rest.
    std::vector<Rec> lines = TenMinuteLines("K01", 0, 12, false);
    const std::vector<Rec> k02 = TenMinuteLines("K02", 0, 2, true);
    lines.insert(lines.end(), k02.begin(), k02.end());
    PrepareSystem(dir);
    WriteTransfer(dir, lines);
    // A run that files a transfer fetched before ("P"): the end of a run as after the line,
    // without the ten seconds of the line.
    const ProcessResult run = RunWithMetrics(dir, metrics.Path(), {"sys", "P"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string system_file = std::filesystem::canonical(dir / "sys.bib").string();
    const std::string file = metrics / MetricsFileName("sys", system_file);
    // The system's labels as node_exporter writes them, in name order.
    const std::string sys = "system=\"sys\",system_file=\"" + system_file + "\",system_id=\"" +
                            MetricsSystemId(system_file) + "\"";
    ASSERT_TRUE(std::filesystem::exists(file));
    const ProcessResult check = PromtoolCheckMetrics(file);
    EXPECT_EQ(check.exit_code, 0) << check.out;

    const NodeExporter exporter(metrics.Path());
    ASSERT_TRUE(exporter.Ready());
    const std::string first = exporter.Scrape();
    EXPECT_EQ(Samples(first, "node_textfile_scrape_error"),
              std::vector<std::string>{"node_textfile_scrape_error 0"});
    EXPECT_EQ(Samples(first, "pelerin_last_run_exit_status"),
              std::vector<std::string>{"pelerin_last_run_exit_status{" + sys + "} 0"});
    // The lines' times are Danish winter time: an hour ahead of UTC.
    EXPECT_EQ(
        Samples(first, "pelerin_station_last_line_timestamp_seconds{"),
        (std::vector<std::string>{
            "pelerin_station_last_line_timestamp_seconds{station=\"K01\"," + sys + "} 1.773486e+09",
            "pelerin_station_last_line_timestamp_seconds{station=\"K02\"," + sys +
                "} 1.77345e+09"}));
    EXPECT_EQ(Samples(first, "pelerin_station_silent{"),
              (std::vector<std::string>{"pelerin_station_silent{station=\"K01\"," + sys + "} 0",
                                        "pelerin_station_silent{station=\"K02\"," + sys + "} 1"}));
    // The stations' lines hold one value each: one series each.
    EXPECT_EQ(Samples(first, "pelerin_station_flat{"),
              (std::vector<std::string>{
                  "pelerin_station_flat{station=\"K01\"," + sys + ",value=\"1\"} 0",
                  "pelerin_station_flat{station=\"K02\"," + sys + ",value=\"1\"} 1"}));
    const std::vector<std::string> completed =
        Samples(first, "pelerin_last_completed_run_timestamp_seconds");
    ASSERT_EQ(completed.size(), 1U);

    // The logger's device is gone: the run ends 74, and what the first run found stays. (A
    // logger that never answers is waited for over a minute; its run ends at the same place.)
    dir.Write("sys.bib",
              SystemFile({"data/", "/dev/pelerin-no-such-device,9600", "", "", "26123", "", "*"}));
    const ProcessResult failed = RunWithMetrics(dir, metrics.Path(), {"sys"});
    EXPECT_EQ(failed.exit_code, 74) << failed.err;
    const std::string second = exporter.Scrape();
    EXPECT_EQ(Samples(second, "node_textfile_scrape_error"),
              std::vector<std::string>{"node_textfile_scrape_error 0"});
    EXPECT_EQ(Samples(second, "pelerin_last_run_exit_status"),
              std::vector<std::string>{"pelerin_last_run_exit_status{" + sys + "} 74"});
    EXPECT_EQ(Samples(second, "pelerin_last_run_success"),
              std::vector<std::string>{"pelerin_last_run_success{" + sys + "} 0"});
    EXPECT_EQ(Samples(second, "pelerin_last_completed_run_timestamp_seconds"), completed);
    EXPECT_EQ(Samples(second, "pelerin_station_"), Samples(first, "pelerin_station_"));
    EXPECT_EQ(Samples(second, "pelerin_runs_total"),
              std::vector<std::string>{"pelerin_runs_total{" + sys + "} 2"});
    EXPECT_EQ(Samples(second, "pelerin_failed_runs_total"),
              std::vector<std::string>{"pelerin_failed_runs_total{" + sys + "} 1"});
}

}  // namespace
}  // namespace pelerin
