/*
 * Turns station health and run history into the level and text of a monitoring plugin. JudgeStatus
 * has JudgeOne judge each station and JudgeRuns the history, and the worst level found becomes the
 * report's. Each judgment brings its own words, from which the summary line, the performance data
 * and the long output are put together. Names and the runs' last lines go through OutputText or
 * Label first, as a stray separator would break the output's structure. Nothing is kept between
 * calls, and the time is the caller's.
 */
#include "watch/Status.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/ExitStatus.h"
#include "text/Cp1252.h"
#include "watch/Duration.h"

namespace pelerin {

namespace {

// More station problems than this on the summary line are counted, not named: a line that a
// notification or a dashboard cuts off says its worst first.
constexpr size_t kNamedProblems = 3;

// Indexed by the number of a StatusLevel, so the words must stay in the order of that enum.
const char* const kLevelWords[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

// Relies on the enum's numbers rising with severity; kUnknown would therefore outrank kCritical.
StatusLevel Worse(StatusLevel a, StatusLevel b) {
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

// A "|" would begin the performance data, and a line break a new line of output.
std::string OutputText(std::string text) {
    // Bytes of a longer UTF-8 character are all 0x80 or above, so replacing single bytes cannot
    // split one. "a\r\nb" becomes "a__b".
    for (char& c : text) {
        if (c == '|' || c == '\n' || c == '\r') {
            c = '_';
        }
    }
    return text;
}

// A quoted label may hold neither a quote nor "=", and ";" or a space trips some readers of
// the data; anything of the kind, control characters too, becomes "_".
std::string Label(const std::string& cp1252) {
    std::string label = Cp1252ToUtf8(cp1252);
    for (char& c : label) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; the cast lets accented letters through.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\'' || c == '"' || c == '=' || c == ';' ||
            c == '|' || c == ' ') {
            c = '_';
        }
    }
    return label;
}

std::string Number(int64_t value) {
    return std::to_string(value);
}

// Columns {3} give "value 3 flat", {3, 5} give "values 3, 5 flat". The caller leaves out an empty
// list.
std::string FlatWords(const std::vector<int>& columns) {
    std::string words = columns.size() == 1 ? "value " : "values ";
    for (size_t i = 0; i < columns.size(); ++i) {
        words += (i == 0 ? "" : ", ") + Number(columns[i]);
    }
    return words + " flat";
}

// A time later than the check gives a negative age: -120 is worded as the duration of 120 seconds
// "after this check", so DurationText gets no negative number here.
std::string AgeWords(int64_t age) {
    return age >= 0 ? DurationText(age) + " ago" : DurationText(-age) + " after this check";
}

// `silent` stands apart from `level`, since flat values or a wrong clock also give WARNING;
// JudgeStatus counts it for the performance data.
struct StationJudgment {
    StatusLevel level = StatusLevel::kOk;
    bool silent = false;
    std::vector<std::string> problems;  // in words, without the station
};

StationJudgment JudgeOne(const StationHealth& station, const StatusLimits& limits) {
    StationJudgment judged;
    // Problems add up while the level only rises, so a later WARNING cannot lower an earlier
    // CRITICAL.
    const auto add = [&judged](StatusLevel level, std::string words) {
        judged.level = Worse(judged.level, level);
        judged.problems.push_back(std::move(words));
    };
    // Tested first because the age means nothing without a dated line. Such a station is at
    // WARNING but does not count as silent.
    if (station.last_time.empty()) {
        add(StatusLevel::kWarning, "without a dated line");
    } else if (station.age_seconds > limits.warning) {
        judged.silent = true;
        // Both limits are exclusive. With the default ones, an age of 21600 s is still OK, 21601 s
        // is WARNING and 86401 s is CRITICAL.
        add(station.age_seconds > limits.critical ? StatusLevel::kCritical : StatusLevel::kWarning,
            "silent for " + DurationText(station.age_seconds));
    }
    if (!station.flat_values.empty()) {
        add(StatusLevel::kWarning, FlatWords(station.flat_values));
    }
    if (station.clock_ahead) {
        add(StatusLevel::kWarning, "clock ahead");
    }
    if (station.clock_jump) {
        add(StatusLevel::kWarning, "clock jumped");
    }
    return judged;
}

std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : between) + part;
    }
    return text;
}

struct RunsJudgment {
    StatusLevel level = StatusLevel::kOk;
    std::vector<std::string> summary;  // for the summary line
    std::string details;               // the line of the long output
    std::string perf;                  // the performance item
};

// Needs `runs` with the latest first: the front is taken as the last run, and the first completed
// one found as the last completed.
RunsJudgment JudgeRuns(const std::vector<RunRecord>& runs, int64_t now) {
    RunsJudgment judged;
    // An empty history leaves the level at OK and reports the age as "U", the plugin format's
    // undetermined value. Returning here also keeps front() and min_element below from meeting an
    // empty list.
    if (runs.empty()) {
        judged.summary.push_back("no run in the history, runs not judged");
        judged.details = "runs: none in the history";
        judged.perf = "'last_completed_run_age'=U;;;;";
        return judged;
    }
    const auto completed = std::find_if(runs.begin(), runs.end(), [](const RunRecord& run) {
        return RunCompleted(run.exit_status);
    });
    // With none completed in the history, the runs have failed at least since its first.
    int64_t since = 0;
    std::string since_words;
    if (completed != runs.end()) {
        since = now - completed->ended;
        since_words = "last completed run " + AgeWords(since);
    } else {
        // Searches by start time for the oldest run. If three runs all failed and the oldest began
        // 7200 s ago, `since` is 7200.
        since =
            now -
            std::min_element(runs.begin(), runs.end(), [](const RunRecord& a, const RunRecord& b) {
                return a.started < b.started;
            })->started;
        since_words = "no completed run in the last " + Number(static_cast<int64_t>(runs.size())) +
                      (runs.size() == 1 ? " run" : " runs") + ", the first " + AgeWords(since);
    }
    // Runs by hand say nothing of when the next one is due.
    const int64_t interval = UsualRunInterval(runs);
    // Holds the warning and critical fields of the performance item. They stay empty without a
    // schedule, but their semicolons must remain to keep the later fields in place.
    std::string thresholds = ";;";
    if (interval == 0) {
        judged.summary.push_back(since_words);
        judged.summary.push_back("runs not judged (no scheduled run in the history)");
    } else {
        // With a run every 3600 s, an age of 7200 s is still OK, 7201 s is WARNING and 14401 s is
        // CRITICAL.
        const int64_t warning = 2 * interval;
        const int64_t critical = 4 * interval;
        thresholds = ";" + Number(warning) + ";" + Number(critical);
        if (since > warning) {
            judged.level = since > critical ? StatusLevel::kCritical : StatusLevel::kWarning;
            judged.summary.push_back(since_words + ", runs come every " + DurationText(interval));
        } else {
            judged.summary.push_back(since_words);
        }
    }
    const RunRecord& last = runs.front();
    std::string last_words =
        "last run ended " + AgeWords(now - last.ended) + " with status " + Number(last.exit_status);
    const std::string meaning = ExitStatusWords(last.exit_status);
    if (!meaning.empty()) {
        last_words += " (" + meaning + ")";
    }
    // A failed last run raises the level to at least WARNING even when a completed one is recent,
    // and also when no run was scheduled. Worse keeps a CRITICAL already found.
    if (!RunCompleted(last.exit_status)) {
        judged.level = Worse(judged.level, StatusLevel::kWarning);
        judged.summary.push_back("last run failed with status " + Number(last.exit_status) +
                                 (meaning.empty() ? "" : " (" + meaning + ")"));
    }
    judged.details = "runs: " + Number(static_cast<int64_t>(runs.size())) + " in the history" +
                     (interval == 0 ? "" : ", usual interval " + DurationText(interval)) + ", " +
                     since_words + ", " + last_words;
    // This text comes from the run itself, so it is cleaned to stay on the one line that the runs
    // have.
    if (!last.last_line.empty()) {
        judged.details += ": " + OutputText(last.last_line);
    }
    judged.perf = "'last_completed_run_age'=" + Number(since) + "s" + thresholds + ";;";
    return judged;
}

std::string StationLine(const StationHealth& station, const StationJudgment& judged) {
    std::string line = OutputText(Cp1252ToUtf8(station.station)) + ": ";
    std::vector<std::string> parts;
    if (station.last_time.empty()) {
        parts.push_back("no dated line");
    } else {
        parts.push_back("last line " + station.last_time + ", " + AgeWords(station.age_seconds));
    }
    // A negative completeness means there is no figure to show. Otherwise it is a fraction,
    // rounded to whole percent: 0.874 prints as 87%, and 0.996 as 100%.
    if (station.completeness >= 0) {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.0f%%", station.completeness * 100);
        parts.push_back(std::string(percent) + " complete");
    }
    for (const std::string& problem : judged.problems) {
        // Must match JudgeOne's wording exactly: the line has already said "no dated line", and a
        // changed text would say it twice.
        if (problem != "without a dated line") {
            parts.push_back(problem);
        }
    }
    if (judged.level != StatusLevel::kOk) {
        parts.push_back(kLevelWords[static_cast<int>(judged.level)]);
    }
    return line + Joined(parts, ", ");
}

}  // namespace

StatusReport JudgeStatus(const StatusInput& input) {
    StatusReport report;
    report.level = StatusLevel::kOk;
    std::vector<std::pair<StatusLevel, std::string>> problems;
    std::string perf;
    std::string long_output;
    int64_t silent = 0;
    // The same for each station, with minimum and maximum left empty: ";21600;86400;;" under the
    // default limits.
    const std::string limits =
        ";" + Number(input.limits.warning) + ";" + Number(input.limits.critical) + ";;";
    for (const StationHealth& station : input.stations) {
        const StationJudgment judged = JudgeOne(station, input.limits);
        report.level = Worse(report.level, judged.level);
        silent += judged.silent ? 1 : 0;
        if (!judged.problems.empty()) {
            problems.emplace_back(judged.level, OutputText(Cp1252ToUtf8(station.station)) + " " +
                                                    Joined(judged.problems, ", "));
        }
        // Each item brings its own leading space, so items can be appended without a separator. A
        // station without a dated line has no age and gets "U".
        perf += " '" + Label(station.station) +
                "_age'=" + (station.last_time.empty() ? "U" : Number(station.age_seconds) + "s") +
                limits;
        long_output += StationLine(station, judged) + "\n";
    }
    const RunsJudgment runs = JudgeRuns(input.runs, input.now);
    report.level = Worse(report.level, runs.level);

    // The worst first, and in station order among equals.
    std::stable_sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) {
        // Compares levels alone; the stable sort then leaves equals in the order the stations were
        // given.
        return static_cast<int>(a.first) > static_cast<int>(b.first);
    });
    std::vector<std::string> summary;
    for (size_t i = 0; i < problems.size() && i < kNamedProblems; ++i) {
        summary.push_back(problems[i].second);
    }
    // With five stations in trouble, three are named and the line adds "2 more stations with
    // problems".
    if (problems.size() > kNamedProblems) {
        summary.push_back(Number(static_cast<int64_t>(problems.size() - kNamedProblems)) +
                          " more stations with problems");
    }
    if (problems.empty()) {
        const auto count = static_cast<int64_t>(input.stations.size());
        summary.push_back(Number(count) + (count == 1 ? " station reports" : " stations report"));
    }
    // Added after the stations, so the words on the runs end the summary even when they are what
    // set the level.
    summary.insert(summary.end(), runs.summary.begin(), runs.summary.end());

    // The first "|" ends the readable summary and starts the performance data, which runs to the
    // line's end. The long output follows, stations in input order and the runs last.
    report.output =
        std::string("PELERIN ") + kLevelWords[static_cast<int>(report.level)] + " - " +
        OutputText(NameToUtf8(input.system)) + ": " + Joined(summary, "; ") + " |" + perf + " " +
        runs.perf + " 'stations'=" + Number(static_cast<int64_t>(input.stations.size())) +
        ";;;0; 'silent'=" + Number(silent) + ";;;0;\n" + long_output + runs.details + "\n";
    return report;
}

StatusReport UnknownStatus(const std::string& system, const std::string& why) {
    // `why` is cleaned as well, so a message of several lines still makes a single line of output.
    return {StatusLevel::kUnknown, "PELERIN UNKNOWN - " + OutputText(NameToUtf8(system)) + ": " +
                                       OutputText(MixedToUtf8(why)) + "\n"};
}

std::string ExitStatusWords(int exit_status) {
    static const struct {
        ExitStatus status;
        const char* words;
    } kWords[] = {
        {ExitStatus::kCompleted, "completed"},
        {ExitStatus::kUsage, "a usage error"},
        {ExitStatus::kStationSilent, "completed, a station silent"},
        {ExitStatus::kNoAnswer, "the logger never answered"},
        {ExitStatus::kSoftware, "an unexpected error"},
        {ExitStatus::kCantCreate, "cannot create"},
        {ExitStatus::kIoError, "a file or the serial device failed"},
        {ExitStatus::kInUse, "another run held the system"},
        {ExitStatus::kBadSystemFile, "an unusable system file"},
        {ExitStatus::kDatabase, "filed, but the station database failed"},
        {ExitStatus::kStopped, "stopped"},
    };
    // Compares as plain numbers, so a status outside the enum can be looked up too. It matches no
    // entry and gives an empty text, on which JudgeRuns leaves out the parentheses.
    for (const auto& entry : kWords) {
        if (static_cast<int>(entry.status) == exit_status) {
            return entry.words;
        }
    }
    return "";
}

}  // namespace pelerin
