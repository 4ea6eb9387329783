// The watch after runs of the real program: each run that holds its system leaves a row in
// the run history, and each run that mirrors leaves the health of every station.
#include <gtest/gtest.h>

#include "store_support.h"
#include "support/Tree.h"
#include "watch/Metrics.h"
#include "watch_support.h"

namespace pelerin {
namespace {

ProcessResult RunAt(const TempDir& dir, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& settings = {}) {
    ProcessOptions options = FakedIn(dir, "2026-03-14 12:05:00");
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    std::vector<std::string> command = {PELERIN_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command, options);
}

// K01 reports until just now; K02 stopped at two o'clock with its value at rest.
std::vector<Rec> WriteSilentStation(const TempDir& dir) {
    std::vector<Rec> transfer = TenMinuteLines("K01", 0, 12, false);
    const std::vector<Rec> k02 = TenMinuteLines("K02", 0, 2, true);
    transfer.insert(transfer.end(), k02.begin(), k02.end());
    WriteTransfer(dir, transfer);
    return transfer;
}

std::string Column(const TempDir& dir, const std::string& query) {
    return SqliteValue(dir / "sys.sqlite", query);
}

TEST(Watch, EveryRunLeavesItsRowAndAMirrorTheHealthOfEachStation) {
    TempDir dir;
    PrepareSystem(dir);
    const std::vector<Rec> transfer = WriteSilentStation(dir);
    std::filesystem::create_directory(dir / "metrics");

    const ProcessResult first =
        RunAt(dir, {"--flat-after", "90m", "--metrics", dir / "metrics", "sys", "P"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_NE(first.err.find("; silent stations: K02 (no line for 10 hours)"), std::string::npos)
        << first.err;
    EXPECT_EQ(Column(dir,
                     "SELECT group_concat(station || ' ' || last_time || ' ' || "
                     "(age_seconds / 60) || ' ' || spacing_seconds || ' ' || silent || ' [' || "
                     "flat_values || '] ' || clock_ahead || ' ' || clock_jump, '; ') FROM "
                     "station_health"),
              "K01 2026-03-14 12:00:00 5 600 0 [] 0 0; "
              "K02 2026-03-14 02:00:00 605 600 1 [1] 0 0");
    EXPECT_EQ(Column(dir,
                     "SELECT data_number || ' ' || exit_status || ' ' || lines_new || ' ' || "
                     "lines_repeated || ' ' || stations || ' ' || (ended >= started) || ' ' || "
                     "lines_removed || ' ' || lines_given_way FROM runs"),
              "26123 0 " + std::to_string(transfer.size()) + " 0 2 1 0 0");
    const Tree files = ReadTree(dir / "metrics");
    ASSERT_EQ(files.size(), 1U);
    const std::string metrics = files.begin()->second;
    const std::string system_file = std::filesystem::canonical(dir / "sys.bib").string();
    const std::string sys = "system=\"sys\",system_id=\"" + MetricsSystemId(system_file) +
                            "\",system_file=\"" + system_file + "\"";
    for (const std::string& sample : {"pelerin_station_silent{" + sys + ",station=\"K02\"} 1\n",
                                      "pelerin_station_silent{" + sys + ",station=\"K01\"} 0\n",
                                      "pelerin_last_run_exit_status{" + sys + "} 0\n"}) {
        EXPECT_NE(metrics.find(sample), std::string::npos) << sample << metrics;
    }

    // The same transfer again, for a system that wants a silent station to fail its run.
    const ProcessResult again = RunAt(dir, {"sys", "P"}, {"PELERIN_SILENT_STATUS=yes"});
    EXPECT_EQ(again.exit_code, 66) << again.err;
    EXPECT_NE(again.err.find("silent stations: K02"), std::string::npos) << again.err;
    EXPECT_EQ(Column(dir,
                     "SELECT exit_status || ' ' || lines_new || ' ' || lines_repeated FROM "
                     "pelerin_runs ORDER BY id DESC LIMIT 1"),
              "66 0 " + std::to_string(transfer.size()));
    // The rule of a value at rest is the system's setting: without it, 12 hours.
    EXPECT_EQ(Column(dir, "SELECT flat_values FROM station_health WHERE station = 'K02'"), "");

    // A run that fails before it fetches anything is in the history as well.
    dir.Write("sys.bib",
              SystemFile({"data/", "/dev/pelerin-no-such-device,9600", "", "", "26123", "", "*"}));
    const ProcessResult failed = RunAt(dir, {"sys"});
    EXPECT_EQ(failed.exit_code, 74) << failed.err;
    EXPECT_EQ(Column(dir,
                     "SELECT count(*) || ' ' || (SELECT exit_status || ' ' || "
                     "(instr(last_line, 'the serial device') > 0) FROM pelerin_runs ORDER BY id "
                     "DESC LIMIT 1) FROM runs"),
              "3 74 1");
    // Figures that cannot be left where they should go fail the run, after its filing.
    const ProcessResult no_metrics = RunAt(dir, {"--metrics", dir / "gone", "sys", "P"});
    EXPECT_EQ(no_metrics.exit_code, 74) << no_metrics.err;
    EXPECT_NE(no_metrics.err.find("pelerin: the figures for Prometheus in " + dir / "gone" +
                                  " are left as they were: "),
              std::string::npos)
        << no_metrics.err;

    // The runs beside the chart page tell of it, though the page stays as the last run that
    // filed left it.
    const std::string sidecar = dir.Read("sysruns.js");
    EXPECT_NE(sidecar.find("\"status\": 74"), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("\"status\": 66"), std::string::npos) << sidecar;
}

// The failure notice of a pelerin@ unit names the stations that are silent: pelerin-notify
// reads the unit's environment file and adds what pelerin --status says.
TEST(Watch, TheFailureNoticeOfAUnitCarriesTheStationsHealth) {
    TempDir dir;
    PrepareSystem(dir);
    WriteSilentStation(dir);
    ASSERT_EQ(RunAt(dir, {"sys", "P"}).exit_code, 0);

    const ProcessResult escaped =
        RunProcess({"/usr/bin/systemd-escape", "--path", dir.Path()}, In(dir));
    ASSERT_EQ(escaped.exit_code, 0);
    const std::string instance = escaped.out.substr(0, escaped.out.find('\n'));
    std::filesystem::create_directories(dir / "etc");
    std::filesystem::create_directories(dir / "bin");
    // A silent limit of an hour makes K01 silent as well, at the notice's own time.
    dir.Write("etc/" + instance + ".env", "PELERIN_SILENT_AFTER=\"1h\"\nOTHER=$(false)\n");
    dir.Write("etc/notify.conf", "NOTIFY_COMMAND='cat > \"" + dir / "report" + "\"'\n");
    for (const char* tool : {"systemctl", "journalctl"}) {
        dir.Write(std::string("bin/") + tool, std::string("#!/bin/sh\necho ") + tool + " \"$@\"\n");
        std::filesystem::permissions(dir / (std::string("bin/") + tool),
                                     std::filesystem::perms::owner_all);
    }
    ProcessOptions options = FakedIn(dir, "2026-03-14 14:05:00");
    options.cwd = "/";
    options.environment.insert(
        options.environment.end(),
        {"PATH=" + dir / "bin" + ":/usr/bin:/bin", "PELERIN_BINARY=" PELERIN_BINARY,
         "PELERIN_ENV_DIR=" + dir / "etc", "PELERIN_NOTIFY_CONF=" + dir / "etc/notify.conf"});
    const ProcessResult notice = RunProcess(
        {"/bin/sh", PELERIN_DIST_DIR "/pelerin-notify", "pelerin@" + instance + ".service"},
        options);
    EXPECT_EQ(notice.exit_code, 0) << notice.err;
    const std::string report = dir.Read("report");
    EXPECT_NE(report.find("journalctl -u pelerin@" + instance + ".service"), std::string::npos)
        << report;
    EXPECT_NE(report.find("The stations (pelerin --status):\nPELERIN WARNING - sys: K01 silent "
                          "for 2h5m; K02 silent for 12h5m;"),
              std::string::npos)
        << report;
}

}  // namespace
}  // namespace pelerin
