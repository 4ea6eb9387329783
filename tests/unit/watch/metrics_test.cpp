/*
 * Checks the metrics file that a run leaves for its system, both as text and on disk. Each file
 * feeds the next: ReadMetrics gets the counters, the last completed time and the station samples
 * from the old text, and MetricsText joins them with the update of the new run. A run without
 * station figures passes the old samples on, and a failed run keeps the old completed time. The
 * WriteMetrics tests follow this over several runs in one directory, and Lines picks out the lines
 * to compare.
 */
#include "watch/Metrics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/Digest.h"
#include "support/TempDir.h"

namespace pelerin {
namespace {

// kNord below spells out the same path, so a change here needs one there, in the system_id label
// as well.
const char kSystemFile[] = "/srv/maaling/nord/NORD.bib";
// The labels every series of that system carries.
const std::string kNord =
    "system=\"NORD\",system_id=\"221a51c5be0c64a6\",system_file=\"/srv/maaling/nord/NORD.bib\"";

// The flags and the lists of values stay at their defaults, so each test sets only the figures it
// is about. An empty last_time stands for a station without a time to report.
StationHealth Station(const std::string& code, const std::string& last_time) {
    StationHealth health;
    health.station = code;
    health.last_time = last_time;
    health.age_seconds = 600;
    health.spacing_seconds = 600;
    health.completeness = 0.75;
    return health;
}

// The counts all differ, so a figure written under the wrong metric name shows in the expected
// text.
RunRecord ARun(int64_t ended, ExitStatus status) {
    RunRecord run;
    run.system = "NORD";
    run.started = ended - 95;
    run.ended = ended;
    run.exit_status = static_cast<int>(status);
    run.bytes = 4096;
    run.lines_new = 140;
    run.lines_repeated = 3;
    run.refused = 1;
    run.remarks = 2;
    run.lines_removed = 33;
    run.lines_given_way = 5;
    return run;
}

// The stations are left unset, which marks a run that brings no station figures, such as one
// without an answer. A test that has figures assigns them afterwards.
MetricsUpdate Update(const RunRecord& run) {
    MetricsUpdate update;
    update.system = "NORD";
    update.system_file = kSystemFile;
    update.run = run;
    // A fixed zone keeps the expected Unix times the same on every machine.
    update.logger_zone = "UTC";
    return update;
}

// Works out the digest that MetricsFileName is expected to put into the name, so the table needs
// no fixed digits.
std::string Hex(const std::string& path) {
    Digest digest;
    digest.Add(path);
    // Sixteen hex digits and the closing zero; %016llx pads a small digest, so the length stays
    // the same.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest.Value()));
    return hex;
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // For a last line without a newline this is npos: substr then takes all that is left, and
        // the loop ends.
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // compare shortens the range to the line's length, so a line shorter than the prefix is
        // merely unequal.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            lines.push_back(line);
        }
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The digest of the full path tells two systems of one name apart. In the last row four bytes, F8,
// the hyphen, the blank and the dot, each become one underscore in the name, while the digest is
// taken over the path with its bytes unchanged.
TEST(MetricsFileName, KeepsSafeBytesAndTellsDirectoriesApart) {
    struct Row {
        const char* legend;
        std::string system;
        std::string file;
        std::string expected;
    } rows[] = {
        {"a plain name", "NORD", kSystemFile, "pelerin_NORD_" + Hex(kSystemFile) + ".prom"},
        {"the same name in another directory", "NORD", "/srv/andet/NORD.bib",
         "pelerin_NORD_" + Hex("/srv/andet/NORD.bib") + ".prom"},
        {"odd bytes, Windows-1252 included, each made _", "S\xF8nder-by 2.x",
         "/srv/s/S\xF8nder-by 2.x.bib",
         "pelerin_S_nder_by_2_x_" + Hex("/srv/s/S\xF8nder-by 2.x.bib") + ".prom"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(MetricsFileName(row.system, row.file), row.expected);
    }
    // Checked again without Hex, so that a digest giving one value for both paths would be caught.
    EXPECT_NE(MetricsFileName("NORD", kSystemFile), MetricsFileName("NORD", "/srv/andet/NORD.bib"));
}

TEST(MetricsText, WritesEveryFigureOfACompletedRun) {
    MetricsUpdate update = Update(ARun(1781000000, ExitStatus::kCompleted));
    StationHealth flat = Station("12", "2026-06-09 10:00:00");
    // These two get a 1 in `flats`; a recorded value that is not listed here gets a 0.
    flat.flat_values = {2, 5};
    // With an empty time the station gets no last-line sample, while its silent, flat and clock
    // series are still written.
    StationHealth young = Station("7", "");
    // Below zero the share is unknown, so the completeness sample is left out rather than written
    // as -1.
    young.completeness = -1;
    young.silent = true;
    young.clock_ahead = true;
    young.clock_jump = true;
    // 12 records values 1 to 5, 7 only 1 and 2: each has a series for those alone.
    flat.recorded_values = {1, 2, 3, 4, 5};
    young.recorded_values = {1, 2};
    update.stations = std::vector<StationHealth>{flat, young};
    const std::string flats = "pelerin_station_flat{" + kNord + ",station=\"12\",value=\"1\"} 0\n" +
                              "pelerin_station_flat{" + kNord + ",station=\"12\",value=\"2\"} 1\n" +
                              "pelerin_station_flat{" + kNord + ",station=\"12\",value=\"3\"} 0\n" +
                              "pelerin_station_flat{" + kNord + ",station=\"12\",value=\"4\"} 0\n" +
                              "pelerin_station_flat{" + kNord + ",station=\"12\",value=\"5\"} 1\n" +
                              "pelerin_station_flat{" + kNord + ",station=\"7\",value=\"1\"} 0\n" +
                              "pelerin_station_flat{" + kNord + ",station=\"7\",value=\"2\"} 0\n";
    // Compares the whole text, so the order of the metrics, the help lines and the samples left
    // out all count. With an empty PreviousMetrics the counters start at this run: 1 run, 0
    // failed. The last line of station 12, 10:00:00 UTC, is 1780999200, 800 seconds before the run
    // ended. A metric added to MetricsText has to be added here at the same place.
    EXPECT_EQ(
        MetricsText(update, PreviousMetrics{}),
        "# HELP pelerin_last_run_timestamp_seconds Unix time the last run of the system ended.\n"
        "# TYPE pelerin_last_run_timestamp_seconds gauge\n"
        "pelerin_last_run_timestamp_seconds{" +
            kNord +
            "} 1781000000\n"
            "# HELP pelerin_last_run_exit_status Exit status of the last run (0 completed, 66 "
            "completed with a silent station; see pelerin(1) for the others).\n"
            "# TYPE pelerin_last_run_exit_status gauge\n"
            "pelerin_last_run_exit_status{" +
            kNord +
            "} 0\n"
            "# HELP pelerin_last_run_success 1 when the last run completed, else 0.\n"
            "# TYPE pelerin_last_run_success gauge\n"
            "pelerin_last_run_success{" +
            kNord +
            "} 1\n"
            "# HELP pelerin_last_completed_run_timestamp_seconds Unix time the last completed run "
            "ended.\n"
            "# TYPE pelerin_last_completed_run_timestamp_seconds gauge\n"
            "pelerin_last_completed_run_timestamp_seconds{" +
            kNord +
            "} 1781000000\n"
            "# HELP pelerin_last_run_duration_seconds How long the last run took.\n"
            "# TYPE pelerin_last_run_duration_seconds gauge\n"
            "pelerin_last_run_duration_seconds{" +
            kNord +
            "} 95\n"
            "# HELP pelerin_last_run_bytes Bytes the last run received from the logger.\n"
            "# TYPE pelerin_last_run_bytes gauge\n"
            "pelerin_last_run_bytes{" +
            kNord +
            "} 4096\n"
            "# HELP pelerin_last_run_lines Lines the last run filed: new ones, and repeated ones "
            "filed before.\n"
            "# TYPE pelerin_last_run_lines gauge\n"
            "pelerin_last_run_lines{" +
            kNord +
            ",kind=\"new\"} 140\n"
            "pelerin_last_run_lines{" +
            kNord +
            ",kind=\"repeated\"} 3\n"
            "# HELP pelerin_last_run_refused_lines Lines the last run refused.\n"
            "# TYPE pelerin_last_run_refused_lines gauge\n"
            "pelerin_last_run_refused_lines{" +
            kNord +
            "} 1\n"
            "# HELP pelerin_last_run_remarks Remarks the last run made on its data.\n"
            "# TYPE pelerin_last_run_remarks gauge\n"
            "pelerin_last_run_remarks{" +
            kNord +
            "} 2\n"
            "# HELP pelerin_last_run_removed_lines Lines the continuity check removed from the "
            "last "
            "run's filing as duplicates or out of order when a month moved out to its month file.\n"
            "# TYPE pelerin_last_run_removed_lines gauge\n"
            "pelerin_last_run_removed_lines{" +
            kNord +
            "} 33\n"
            "# HELP pelerin_last_run_given_way_lines Lines filed earlier under a logger clock "
            "fault "
            "that gave way in the last run to lines of the right time.\n"
            "# TYPE pelerin_last_run_given_way_lines gauge\n"
            "pelerin_last_run_given_way_lines{" +
            kNord +
            "} 5\n"
            "# HELP pelerin_runs_total Runs of the system.\n"
            "# TYPE pelerin_runs_total counter\n"
            "pelerin_runs_total{" +
            kNord +
            "} 1\n"
            "# HELP pelerin_failed_runs_total Runs of the system that did not complete.\n"
            "# TYPE pelerin_failed_runs_total counter\n"
            "pelerin_failed_runs_total{" +
            kNord +
            "} 0\n"
            "# HELP pelerin_station_last_line_timestamp_seconds Unix time of the station's last "
            "line, its logger's wall clock read in the time zone PELERIN_LOGGER_TZ names, else in "
            "the machine's local zone.\n"
            "# TYPE pelerin_station_last_line_timestamp_seconds gauge\n"
            "pelerin_station_last_line_timestamp_seconds{" +
            kNord +
            ",station=\"12\"} "
            "1780999200\n"
            "# HELP pelerin_station_completeness_ratio Share of the lines expected in the 24 hours "
            "before the run that arrived; absent when the station's spacing is unknown.\n"
            "# TYPE pelerin_station_completeness_ratio gauge\n"
            "pelerin_station_completeness_ratio{" +
            kNord +
            ",station=\"12\"} 0.75\n"
            "# HELP pelerin_station_silent 1 when the station has sent no line for too long.\n"
            "# TYPE pelerin_station_silent gauge\n"
            "pelerin_station_silent{" +
            kNord +
            ",station=\"12\"} 0\n"
            "pelerin_station_silent{" +
            kNord +
            ",station=\"7\"} 1\n"
            "# HELP pelerin_station_flat 1 when the value column stopped moving, else 0; one "
            "series "
            "per value column the station's lines hold.\n"
            "# TYPE pelerin_station_flat gauge\n" +
            flats +
            "# HELP pelerin_station_clock_ahead 1 when the station's last line is dated after "
            "the run: its logger's clock runs ahead.\n"
            "# TYPE pelerin_station_clock_ahead gauge\n"
            "pelerin_station_clock_ahead{" +
            kNord +
            ",station=\"12\"} 0\n"
            "pelerin_station_clock_ahead{" +
            kNord +
            ",station=\"7\"} 1\n"
            "# HELP pelerin_station_clock_jump 1 when the run that judged the station found its "
            "lines going back or leaping forward in time: its logger's clock was set back, reset "
            "or jumped.\n"
            "# TYPE pelerin_station_clock_jump gauge\n"
            "pelerin_station_clock_jump{" +
            kNord +
            ",station=\"12\"} 0\n"
            "pelerin_station_clock_jump{" +
            kNord + ",station=\"7\"} 1\n");
}

// Noon in Copenhagen on 1 July is 10:00 UTC, so the expected time is 7200 seconds below the UTC
// row's 1782907200. In January the difference is one hour, so a fixed offset could not pass both
// rows. 30 February has to give no sample instead of running over into March.
TEST(MetricsText, ReadsTheLoggersWallClockInItsZone) {
    struct Row {
        const char* legend;
        const char* zone;
        const char* last_time;
        // nullptr means that no sample may be written.
        const char* expected;
    } rows[] = {
        {"UTC", "UTC", "2026-07-01 12:00:00", "1782907200"},
        {"Danish summer time, two hours ahead", "Europe/Copenhagen", "2026-07-01 12:00:00",
         "1782900000"},
        {"Danish winter time, one hour ahead", "Europe/Copenhagen", "2026-01-15 12:00:00",
         "1768474800"},
        {"a time that is no time is left out", "UTC", "2026-02-30 12:00:00", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        MetricsUpdate update = Update(ARun(1790000000, ExitStatus::kCompleted));
        update.logger_zone = row.zone;
        update.stations = std::vector<StationHealth>{Station("12", row.last_time)};
        const auto lines = Lines(MetricsText(update, PreviousMetrics{}),
                                 "pelerin_station_last_line_timestamp_seconds{");
        if (row.expected == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            // Compared as a whole list, so a second sample for the station would fail too.
            EXPECT_EQ(lines, std::vector<std::string>{
                                 "pelerin_station_last_line_timestamp_seconds{" + kNord +
                                 ","
                                 "station=\"12\"} " +
                                 std::string(row.expected)});
        }
    }
}

// Three runs write to one file in turn: completed, no answer, completed. Their order matters, as
// each builds on what the one before left: the counters end at 3 runs and 1 failure, and the
// completed time stays that of the first run until the third replaces it.
TEST(WriteMetrics, AFailedRunKeepsTheCompletedTimeAndTheStationsAndCountsOn) {
    const TempDir dir;
    const std::string name = MetricsFileName("NORD", kSystemFile);
    MetricsUpdate first = Update(ARun(1781000000, ExitStatus::kCompleted));
    StationHealth flat = Station("12", "2026-06-09 10:00:00");
    flat.flat_values = {3};
    // Value 3 is flat and value 1 is not, so both a 1 and a 0 have to outlast the failed run.
    flat.recorded_values = {1, 3};
    first.stations = std::vector<StationHealth>{flat};
    WriteMetrics(dir.Path(), first);
    const std::string after_first = dir.Read(name);

    // The logger never answered: no station figures.
    WriteMetrics(dir.Path(), Update(ARun(1781003600, ExitStatus::kNoAnswer)));
    const std::string after_failure = dir.Read(name);
    // The brace in the prefix leaves out the help and type lines, which name the metric without
    // labels.
    EXPECT_EQ(Lines(after_failure, "pelerin_last_completed_run_timestamp_seconds{"),
              std::vector<std::string>{"pelerin_last_completed_run_timestamp_seconds{" + kNord +
                                       "} 1781000000"});
    EXPECT_EQ(
        Lines(after_failure, "pelerin_last_run_timestamp_seconds{"),
        std::vector<std::string>{"pelerin_last_run_timestamp_seconds{" + kNord + "} 1781003600"});
    EXPECT_EQ(Lines(after_failure, "pelerin_last_run_success{"),
              std::vector<std::string>{"pelerin_last_run_success{" + kNord + "} 0"});
    // The failed run judged no station, so the samples must come through unchanged and in the same
    // order.
    EXPECT_EQ(Lines(after_failure, "pelerin_station_"), Lines(after_first, "pelerin_station_"));
    EXPECT_EQ(Lines(after_failure, "# HELP pelerin_station_"),
              Lines(after_first, "# HELP pelerin_station_"));
    EXPECT_EQ(Lines(after_failure, "pelerin_station_flat{").size(), 2U);

    // A completed run with fresh figures replaces them; the counters go on.
    MetricsUpdate third = Update(ARun(1781007200, ExitStatus::kCompleted));
    StationHealth moving = Station("12", "2026-06-09 11:50:00");
    // Value 3 is still recorded but no longer listed as flat, so its series has to drop to 0
    // instead of vanishing.
    moving.recorded_values = {1, 3};
    third.stations = std::vector<StationHealth>{moving};
    WriteMetrics(dir.Path(), third);
    const std::string after_third = dir.Read(name);
    EXPECT_EQ(Lines(after_third, "pelerin_runs_total{"),
              std::vector<std::string>{"pelerin_runs_total{" + kNord + "} 3"});
    EXPECT_EQ(Lines(after_third, "pelerin_failed_runs_total{"),
              std::vector<std::string>{"pelerin_failed_runs_total{" + kNord + "} 1"});
    EXPECT_EQ(Lines(after_third, "pelerin_last_completed_run_timestamp_seconds{"),
              std::vector<std::string>{"pelerin_last_completed_run_timestamp_seconds{" + kNord +
                                       "} 1781007200"});
    // The prefix holds all the labels, which leaves the value to check: 1 after the first run, 0
    // now.
    EXPECT_EQ(Lines(after_third, "pelerin_station_flat{" + kNord + ",station=\"12\",value=\"3\"}"),
              std::vector<std::string>{"pelerin_station_flat{" + kNord +
                                       ",station=\"12\",value=\"3\"} 0"});
}

// A station sample is carried on only when its labels name this system and its file. The runs
// counter is read by its metric name alone: it has only the system label here, and 4 still goes on
// to 5.
TEST(MetricsText, CarriesOnTheStationSamplesOfThisSystemOnly) {
    struct Row {
        const char* legend;
        std::string line;
        bool carried;
    } rows[] = {
        {"this system's", "pelerin_station_silent{" + kNord + ",station=\"7\"} 0", true},
        {"an earlier version's, without the system's path",
         "pelerin_station_silent{system=\"NORD\",station=\"12\"} 1", false},
        {"a system of the same name in another directory",
         "pelerin_station_silent{system=\"NORD\",system_id=\"89235565203cd47b\",system_file=\"/"
         "srv/andet/NORD.bib\",station=\"12\"} 1",
         false},
    };
    std::string previous = "pelerin_runs_total{system=\"NORD\"} 4\n";
    for (const Row& row : rows) {
        // ReadMetrics drops everything when the last newline is missing, so the text has to end
        // with one.
        previous += row.line + "\n";
    }
    // The logger never answered: the stations' figures are carried on.
    const std::string text =
        MetricsText(Update(ARun(1781003600, ExitStatus::kNoAnswer)), ReadMetrics(previous));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // The newline in the search pins down the whole value; without it, a 0 would also be found
        // in 0.75.
        EXPECT_EQ(text.find(row.line + "\n") != std::string::npos, row.carried) << text;
    }
    // The counters go on whatever the labels were.
    EXPECT_EQ(Lines(text, "pelerin_runs_total{"),
              std::vector<std::string>{"pelerin_runs_total{" + kNord + "} 5"});
}

// Two failed runs, so that the second one meets a file without a completed time and must not make
// one up.
TEST(WriteMetrics, NeverACompletedRunMeansNoCompletedTime) {
    const TempDir dir;
    WriteMetrics(dir.Path(), Update(ARun(1781000000, ExitStatus::kNoAnswer)));
    WriteMetrics(dir.Path(), Update(ARun(1781003600, ExitStatus::kNoAnswer)));
    const std::string text = dir.Read(MetricsFileName("NORD", kSystemFile));
    // The bare name is searched for, so the help and type lines must be absent too, not just the
    // sample.
    EXPECT_EQ(text.find("pelerin_last_completed_run_timestamp_seconds"), std::string::npos);
    EXPECT_EQ(Lines(text, "pelerin_failed_runs_total{"),
              std::vector<std::string>{"pelerin_failed_runs_total{" + kNord + "} 2"});
}

// One bad line spoils the whole file. Each row is the good text with a single fault, and even the
// runs counter of 4, which stands before the fault, has to come back as 0.
TEST(ReadMetrics, ADamagedFileKeepsNothing) {
    // The station code holds an escaped quote, which must not end the label value.
    const std::string good =
        "# TYPE pelerin_runs_total counter\n"
        "pelerin_runs_total{system=\"NORD\"} 4\n"
        "pelerin_last_completed_run_timestamp_seconds{system=\"NORD\"} 1781000000\n"
        "pelerin_station_silent{system=\"NORD\",station=\"a\\\"b\"} 1\n";
    // Shows first that the text without a fault is read; otherwise the rows below would also pass
    // if ReadMetrics read nothing at all.
    ASSERT_EQ(ReadMetrics(good).runs, 4);
    ASSERT_EQ(ReadMetrics(good).station_samples.size(), 1U);
    struct Row {
        const char* legend;
        std::string text;
    } rows[] = {
        {"cut short: no last newline", good.substr(0, good.size() - 1)},
        {"a line that is no sample", good + "pelerin_station_silent{system=\"NORD\" 1\n"},
        {"an open label value", good + "pelerin_station_silent{system=\"NORD} 1\n"},
        {"a value that is no number", good + "pelerin_station_silent{system=\"NORD\"} x1\n"},
        {"a sample with a timestamp", good + "pelerin_station_silent{system=\"NORD\"} 1 17\n"},
        {"a counter that is no whole number",
         good + "pelerin_failed_runs_total{system=\"N\"} 1.5\n"},
        {"a negative counter", good + "pelerin_failed_runs_total{system=\"N\"} -1\n"},
        {"a bad escape", good + "pelerin_station_silent{system=\"N\\x\"} 1\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // The missing last newline is a fault in itself, because a number cut short, such as 17810
        // from 1781000000, would still look like a whole sample.
        const PreviousMetrics previous = ReadMetrics(row.text);
        EXPECT_EQ(previous.runs, 0);
        EXPECT_FALSE(previous.last_completed);
        EXPECT_TRUE(previous.station_samples.empty());
    }
}

// A quote would end a label value early, a bare backslash would start an escape and a newline
// would end the sample, so these three are escaped and UTF-8 bytes pass as they are.
TEST(EscapeLabelValue, EscapesWhatTheFormatAsks) {
    struct Row {
        const char* legend;
        std::string in;
        std::string out;
    } rows[] = {
        {"plain", "Nord 2", "Nord 2"},
        {"a quote", "a\"b", "a\\\"b"},
        {"a backslash", "a\\b", "a\\\\b"},
        {"a newline", "a\nb", "a\\nb"},
        {"UTF-8 as it is", "S\xC3\xB8nder", "S\xC3\xB8nder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(EscapeLabelValue(row.in), row.out);
    }
    // A Windows-1252 station code goes out in UTF-8, escaped, and is read back.
    const TempDir dir;
    MetricsUpdate update = Update(ARun(1781000000, ExitStatus::kCompleted));
    update.system = "S\xF8nder";
    // The code is three bytes: C6, a quote and a backslash. In the file C6 becomes the two bytes
    // C3 86, and the other two gain a backslash each.
    update.stations = std::vector<StationHealth>{Station("\xC6\"\\", "")};
    WriteMetrics(dir.Path(), update);
    // This run brings no stations, so the line checked below has been written, read back, matched
    // to its system and written again. Escaping or converting it twice would show there.
    MetricsUpdate failed = Update(ARun(1781003600, ExitStatus::kNoAnswer));
    // The system name is part of the file name, so it has to be the same for the second run to
    // find the file.
    failed.system = update.system;
    WriteMetrics(dir.Path(), failed);
    EXPECT_EQ(Lines(dir.Read(MetricsFileName("S\xF8nder", kSystemFile)), "pelerin_station_silent{"),
              std::vector<std::string>{"pelerin_station_silent{system=\"S\xC3\xB8nder\","
                                       "system_id=\"221a51c5be0c64a6\",system_file=\"/srv/"
                                       "maaling/nord/NORD.bib\",station=\"\xC3\x86\\\"\\\\\"} 0"});
}

TEST(WriteMetrics, LeavesTheFileReadableByEveryoneWhateverTheUmask) {
    const TempDir dir;
    // This mask would cut a file created with mode 0666 down to 0600, so passing takes a mode that
    // does not depend on it. The umask belongs to the whole process and is put back before the
    // assertions, since ASSERT_EQ may leave the test early.
    const mode_t before = ::umask(077);
    WriteMetrics(dir.Path(), Update(ARun(1781000000, ExitStatus::kCompleted)));
    ::umask(before);
    struct stat st {};
    ASSERT_EQ(::stat((dir / MetricsFileName("NORD", kSystemFile)).c_str(), &st), 0);
    // st_mode also holds the file type, which the 0777 takes off.
    EXPECT_EQ(st.st_mode & 0777, 0644U);
}

}  // namespace
}  // namespace pelerin
