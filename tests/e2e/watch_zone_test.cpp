// A logger's clock keeps a zone of its own, or the machine's: the run's health, the check, the
// metrics and the pages give its station one age, on a machine two hours behind UTC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "store_support.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

// Runs the program for two systems whose loggers write the same wall-clock times in different
// zones, then compares the age of the last line wherever it is shown. Each system is filed by a
// run at 12:05 and checked at 17:35, and one overview page is made after both. All runs share one
// database under the root, which is how the later commands find what the earlier runs stored. The
// expected figures hang together: moving a clock time, a zone or the lines of LastDay changes
// nearly all of them.
const char kMachineZone[] = "TZ=Etc/GMT+2";  // UTC-2: 12:05 there is 14:05 UTC

// Ten-minute lines of K01 from 12:00 on 13 March to 12:00 on 14 March, its logger's wall clock.
std::vector<Rec> LastDay() {
    std::vector<Rec> lines;
    for (int step = 0; step <= 144; ++step) {
        // Minutes count from midnight on 13 March, from 720 to 2160. Step 72 gives 1440, which is
        // written as 00:00 on 14-03. Both ends are included, so there are 145 lines.
        const int minutes = 12 * 60 + step * 10;
        char number[8];
        char time[8];
        std::snprintf(number, sizeof number, "%04d", step + 1);
        std::snprintf(time, sizeof time, "%02d:%02d", minutes / 60 % 24, minutes % 60);
        lines.push_back(R("K01", number, minutes < 24 * 60 ? "13-03" : "14-03", time, step));
    }
    return lines;
}

// The time is read on the machine's clock, in the zone set here. The settings reach only this one
// run, so a later command sees none of them unless they are passed again.
ProcessResult RunIn(const TempDir& root, const char* time, const std::vector<std::string>& settings,
                    const std::vector<std::string>& arguments, const std::string& cwd = "") {
    ProcessOptions options = FakedIn(root, time);
    options.cwd = root / cwd;
    options.environment.push_back(kMachineZone);
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    std::vector<std::string> command = {PELERIN_BINARY, "--database",
                                        "sqlite:" + root / "net.sqlite"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command, options);
}

TEST(LoggerZone, TheHealthTheCheckTheMetricsAndThePagesGiveAStationOneAge) {
    const TempDir root;
    std::filesystem::create_directory(root / "metrics");
    // The completeness figures fit a count of ten-minute lines in the last 24 hours, out of 144.
    // For utc1 the logger's clock shows 15:05 at the run, so the lines from 15:10 to 12:00 count:
    // 126 of 144, or 0.875. At the check it shows 20:35, which leaves 93 lines, or 65%. For the
    // machine's zone the check counts from 17:40: 111 lines, or 77%.
    const struct {
        const char* legend;
        const char* system;
        std::vector<std::string> zone;  // the run's environment
        // The run at 12:05 on the machine's clock (14:05 UTC).
        const char* health;  // age in minutes, silent, completeness
        // With the limit of 3h, an age of 185 minutes is silent and one of 5 is not.
        const char* silent_clause;
        const char* last_line_timestamp;
        const char* chart_age;
        // The check and the overview at 17:35 (19:35 UTC), in an environment without the
        // run's settings.
        const char* check;
        const char* overview_age;
    } cases[] = {
        {"a logger on the machine's zone: its 12:00 is 14:00 UTC",
         "here",
         {},
         "5 0 1.0",
         "",
         "1773496800",
         "5 min",
         "K01: last line 2026-03-14 12:00:00, 5h35m ago, 77% complete, silent for 5h35m",
         "5 t 35 min"},
        {"a logger on UTC+1: its 12:00 is 11:00 UTC",
         "utc1",
         {"PELERIN_LOGGER_TZ=Etc/GMT-1"},
         "185 1 0.875",
         "; silent stations: K01 (no line for 3 hours)",
         "1773486000",
         "3 t 05 min",
         "K01: last line 2026-03-14 12:00:00, 8h35m ago, 65% complete, silent for 8h35m",
         "8 t 35 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::string name = c.system;
        root.Write(name + "/" + name + ".bib",
                   SystemFile({"data/", "ttyS0,9600", "", "", "26123", "", "*"}));
        std::filesystem::create_directories(root / (name + "/data/rawdata"));
        WriteTransfer(root, LastDay(), name + "/data/");
        std::vector<std::string> settings = c.zone;
        settings.push_back("PELERIN_SILENT_AFTER=3h");
        // The metrics directory has to exist by now, since a run that cannot leave its figures
        // there exits with 74.
        const ProcessResult run =
            RunIn(root, "2026-03-14 12:05:00", settings,
                  {"--metrics", root / "metrics", "--scheduled", name, "P"}, name);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // The 8 is the length of " remarks", so what is compared is all that follows that word,
        // which is nothing when no station is silent.
        EXPECT_EQ(LastWord(run.err).substr(LastWord(run.err).find(" remarks") + 8),
                  c.silent_clause);
        // The run log names every silent station.
        EXPECT_EQ(run.out.find("Tavs målestation K01 : ingen data siden 14-03-2026 12:00:00") !=
                      std::string::npos,
                  *c.silent_clause != '\0')
            << run.out;
        // Both systems are in this database, hence the condition on the system. The integer
        // division drops odd seconds from the age.
        EXPECT_EQ(
            SqliteValue(root / "net.sqlite",
                        "SELECT (age_seconds / 60) || ' ' || silent || ' ' || completeness FROM "
                        "station_health WHERE system = '" +
                            name + "'"),
            c.health);
        std::string metrics;
        // In the second round the directory also holds the first system's figures, so only files
        // whose names start with this system's prefix are read.
        for (const auto& [file, text] : ReadTree(root / "metrics")) {
            metrics += file.rfind("pelerin_" + name + "_", 0) == 0 ? text : "";
        }
        // Whatever labels name the system, the sample of the station's last line.
        const size_t sample = metrics.find("pelerin_station_last_line_timestamp_seconds{");
        ASSERT_NE(sample, std::string::npos) << metrics;
        const std::string line = metrics.substr(sample, metrics.find('\n', sample) - sample);
        const std::string ends = ",station=\"K01\"} " + std::string(c.last_line_timestamp);
        // Taking the smaller size keeps the subtraction from wrapping when the line is shorter
        // than the expected ending; the comparison then simply fails.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), ends.size())), ends);
        EXPECT_NE(root.Read(name + "/" + name + "graf.html")
                      .find("</td><td>" + std::string(c.chart_age) + "</td><td class=\"tal\">"),
                  std::string::npos);

        // No settings are passed, so the logger's zone and the 3h limit must come from what the
        // run stored. Read in the machine's zone, the last line of utc1 would be 5h35m old instead
        // of 8h35m.
        const ProcessResult check =
            RunIn(root, "2026-03-14 17:35:00", {}, {"--status", name + "/" + name});
        EXPECT_EQ(check.exit_code, 1) << check.out;
        EXPECT_NE(check.out.find("\n" + std::string(c.check) + ", WARNING\n"), std::string::npos)
            << check.out;
        // The run of the schedule says when the next is due.
        EXPECT_NE(check.out.find("\nruns: 1 in the history, usual interval 3h, "),
                  std::string::npos)
            << check.out;
    }
    const ProcessResult overview =
        RunIn(root, "2026-03-14 17:35:00", {}, {"--overview", "oversigt.html"});
    ASSERT_EQ(overview.exit_code, 0) << overview.err;
    const std::string page = root.Read("oversigt.html");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const size_t system = page.find("<h2>" + std::string(c.system) + "</h2>");
        ASSERT_NE(system, std::string::npos) << page;
        const size_t row = page.find(
            "<td>K01</td><td>14-03-2026 12:00:00</td><td>" + std::string(c.overview_age) + "</td>",
            system);
        // One comparison covers two failures: a missing row is npos, which is less than nothing,
        // and a row past the next heading belongs to another system. For the last system on the
        // page the heading search gives npos, so any row found passes.
        EXPECT_LT(row, page.find("<h2>", system + 1)) << page;
    }
}

}  // namespace
}  // namespace pelerin
