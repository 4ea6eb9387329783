/*
 * Writes one system's metrics in the Prometheus text format, anew after each run. WriteMetrics
 * reads the file it is about to replace; ReadMetrics takes the counters, the time of the last
 * completed run and the station lines from it, and MetricsText joins them with the figures of this
 * run. The counters go on only through that file, so losing it starts them again. Station samples
 * come from this run's judgment if it made one, else from the old file where the system's labels
 * still match.
 */
#include "watch/Metrics.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Clock.h"
#include "platform/Digest.h"
#include "platform/FileSystem.h"
#include "text/Cp1252.h"

namespace pelerin {

namespace {

// The name is also the key by which ReadMetrics recognises a line of the old file, so after a
// renaming the old value is no longer found.
struct Metric {
    const char* name;
    const char* type;
    const char* help;
};

const Metric kLastRun = {"pelerin_last_run_timestamp_seconds", "gauge",
                         "Unix time the last run of the system ended."};
const Metric kExitStatus = {"pelerin_last_run_exit_status", "gauge",
                            "Exit status of the last run (0 completed, 66 completed with a "
                            "silent station; see pelerin(1) for the others)."};
const Metric kSuccess = {"pelerin_last_run_success", "gauge",
                         "1 when the last run completed, else 0."};
const Metric kLastCompleted = {"pelerin_last_completed_run_timestamp_seconds", "gauge",
                               "Unix time the last completed run ended."};
const Metric kDuration = {"pelerin_last_run_duration_seconds", "gauge",
                          "How long the last run took."};
const Metric kBytes = {"pelerin_last_run_bytes", "gauge",
                       "Bytes the last run received from the logger."};
const Metric kLines = {"pelerin_last_run_lines", "gauge",
                       "Lines the last run filed: new ones, and repeated ones filed before."};
const Metric kRefused = {"pelerin_last_run_refused_lines", "gauge", "Lines the last run refused."};
const Metric kRemarks = {"pelerin_last_run_remarks", "gauge",
                         "Remarks the last run made on its data."};
const Metric kRemoved = {"pelerin_last_run_removed_lines", "gauge",
                         "Lines the continuity check removed from the last run's filing as "
                         "duplicates or out of order when a month moved out to its month file."};
const Metric kGivenWay = {"pelerin_last_run_given_way_lines", "gauge",
                          "Lines filed earlier under a logger clock fault that gave way in the "
                          "last run to lines of the right time."};
// The two counters must not fall between runs, so MetricsText adds to the values read back from
// the old file.
const Metric kRuns = {"pelerin_runs_total", "counter", "Runs of the system."};
const Metric kFailedRuns = {"pelerin_failed_runs_total", "counter",
                            "Runs of the system that did not complete."};

// The stations' metrics, in the order of the file; the figures of one station come from the
// run that last judged the stations.
const Metric kStationMetrics[] = {
    {"pelerin_station_last_line_timestamp_seconds", "gauge",
     "Unix time of the station's last line, its logger's wall clock read in the time zone "
     "PELERIN_LOGGER_TZ names, else in the machine's local zone."},
    {"pelerin_station_completeness_ratio", "gauge",
     "Share of the lines expected in the 24 hours before the run that arrived; absent when the "
     "station's spacing is unknown."},
    {"pelerin_station_silent", "gauge", "1 when the station has sent no line for too long."},
    {"pelerin_station_flat", "gauge",
     "1 when the value column stopped moving, else 0; one series per value column the "
     "station's lines hold."},
    {"pelerin_station_clock_ahead", "gauge",
     "1 when the station's last line is dated after the run: its logger's clock runs ahead."},
    {"pelerin_station_clock_jump", "gauge",
     "1 when the run that judged the station found its lines going back or leaping forward in "
     "time: its logger's clock was set back, reset or jumped."},
};

// Decides which lines of the old file are kept for a run without a judgment; a station metric
// missing from kStationMetrics would be neither carried over nor written.
bool IsStationMetric(const std::string& name) {
    for (const auto& metric : kStationMetrics) {
        if (name == metric.name) {
            return true;
        }
    }
    return false;
}

// The cast matters: isalpha is undefined for a negative char, which a byte above 127 can be.
bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_' || c == ':';
}

bool IsNameChar(char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The three spellings that the format has for special values are accepted first; anything else
// must be used up by strtod to its last character.
bool IsNumber(const std::string& text) {
    if (text == "NaN" || text == "+Inf" || text == "-Inf") {
        return true;
    }
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Splits a sample line "name{label="value",...} value" into its name and value; false for
// anything else (a timestamp included: this file never has one).
bool ReadSample(const std::string& line, std::string& name, std::string& value) {
    size_t at = 0;
    if (line.empty() || !IsNameStart(line[0])) {
        return false;
    }
    while (at < line.size() && IsNameChar(line[at])) {
        ++at;
    }
    // Set before the rest is checked, so a false result can leave name filled and value untouched.
    name = line.substr(0, at);
    if (at < line.size() && line[at] == '{') {
        ++at;
        // Each turn reads one label. In {system="a",value="2"} the first turn ends behind the
        // comma and the second on the closing brace. A comma before the brace is accepted too.
        while (at < line.size() && line[at] != '}') {
            if (!IsNameStart(line[at])) {
                return false;
            }
            while (at < line.size() && IsNameChar(line[at])) {
                ++at;
            }
            // At the end of the line compare sees an empty rest, which differs, so a line cut off
            // after a label name is refused here.
            if (line.compare(at, 2, "=\"") != 0) {
                return false;
            }
            at += 2;
            while (at < line.size() && line[at] != '"') {
                if (line[at] == '\\') {
                    // Only the three escapes that EscapeLabelValue writes are allowed. The escaped
                    // character is stepped over with its backslash, so an escaped quote does not
                    // end the value.
                    if (at + 1 >= line.size() ||
                        (line[at + 1] != '\\' && line[at + 1] != '"' && line[at + 1] != 'n')) {
                        return false;
                    }
                    ++at;
                }
                ++at;
            }
            if (at >= line.size()) {
                return false;
            }
            ++at;
            if (at < line.size() && line[at] == ',') {
                ++at;
            }
        }
        if (at >= line.size()) {
            return false;
        }
        ++at;
    }
    if (at >= line.size() || line[at] != ' ') {
        return false;
    }
    // All that follows the one space is the value. With a timestamp behind it, as in "5 100",
    // strtod stops at the second space and IsNumber refuses the line.
    value = line.substr(at + 1);
    return IsNumber(value);
}

bool ReadWhole(const std::string& text, int64_t& number) {
    // Eighteen digits always fit in an int64_t, so strtoll cannot overflow. A sign, a fraction or
    // an exponent fails the digit test.
    if (text.empty() || text.size() > 18) {
        return false;
    }
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    number = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// "YYYY-MM-DD HH:MM:SS"
bool ReadLastTime(const std::string& text, DateTime& time) {
    // An empty text, which a station without a dated line has, ends here and so gets no timestamp
    // sample. On any false result time may be partly filled and must not be used.
    if (text.size() != 19) {
        return false;
    }
    const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &time.year, &time.month,
                                 &time.day, &time.hour, &time.minute, &time.second);
    return read == 6 && IsValidDate(time.year, time.month, time.day) &&
           IsValidTime(time.hour, time.minute, time.second);
}

std::string Ratio(double value) {
    char text[32];
    // Six significant digits: two thirds becomes 0.666667, and a full share is written as plain 1.
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The system's name or its file's path in a label: one rule for both.
std::string NameLabel(const std::string& name) {
    return EscapeLabelValue(NameToUtf8(name));
}

// The labels of the system, without their braces: the same on every series of the file.
std::string SystemLabels(const MetricsUpdate& update) {
    return "system=\"" + NameLabel(update.system) + "\",system_id=\"" +
           MetricsSystemId(update.system_file) + "\",system_file=\"" +
           NameLabel(update.system_file) + "\"";
}

// Collects the file's text in the order of the calls. Head must come once before the samples of
// its metric; One does both for a metric with a single sample, and Line adds a finished sample
// that already has its labels.
class Writer {
  public:
    explicit Writer(std::string system_labels) : system_labels_(std::move(system_labels)) {}

    void Head(const Metric& metric) {
        text_ += std::string("# HELP ") + metric.name + " " + metric.help + "\n# TYPE " +
                 metric.name + " " + metric.type + "\n";
    }
    // A sample of the system; `labels` are further ones, each ",name=\"value\"".
    void Sample(const Metric& metric, const std::string& value, const std::string& labels = "") {
        text_ += std::string(metric.name) + "{" + system_labels_ + labels + "} " + value + "\n";
    }
    void One(const Metric& metric, int64_t value) {
        Head(metric);
        Sample(metric, std::to_string(value));
    }
    void Line(const std::string& line) { text_ += line + "\n"; }
    std::string Text() const { return text_; }

  private:
    std::string system_labels_;
    std::string text_;
};

bool Contains(const std::vector<int>& columns, int column) {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// The station samples of this run's judgment, by metric name.
std::map<std::string, std::vector<std::string>> StationSamples(const MetricsUpdate& update) {
    std::map<std::string, std::vector<std::string>> samples;
    // Left open after the station label's quote; the loop adds the station, the closing quote and
    // further labels, and add closes the brace. MetricsText can therefore pass these lines through
    // Line as they are, just like lines carried over from the old file.
    const std::string system = "{" + SystemLabels(update) + ",station=\"";
    for (const StationHealth& health : *update.stations) {
        // Converted to UTF-8 first and escaped afterwards, since the escaping works on the UTF-8
        // text.
        const std::string labels = system + EscapeLabelValue(Cp1252ToUtf8(health.station)) + "\"";
        // A flat column 2 gives pelerin_station_flat{...,station="K02",value="2"} 1, filed under
        // the metric's name so that MetricsText can put the samples of all stations below one
        // head.
        const auto add = [&](const char* name, const std::string& extra, const std::string& value) {
            samples[name].push_back(name + labels + extra + "} " + value);
        };
        DateTime last;
        if (ReadLastTime(health.last_time, last)) {
            add("pelerin_station_last_line_timestamp_seconds", "",
                std::to_string(LineTime(last, update.logger_zone)));
        }
        // A negative share means that no spacing was found. Writing it would look like a real
        // figure, so the sample is left out.
        if (health.completeness >= 0) {
            add("pelerin_station_completeness_ratio", "", Ratio(health.completeness));
        }
        add("pelerin_station_silent", "", health.silent ? "1" : "0");
        // Every value the station records has its series, 0 while it moves, so an alert on a
        // flat one resolves by the value rather than by a series that vanished.
        for (const int column : health.recorded_values) {
            add("pelerin_station_flat", ",value=\"" + std::to_string(column) + "\"",
                Contains(health.flat_values, column) ? "1" : "0");
        }
        add("pelerin_station_clock_ahead", "", health.clock_ahead ? "1" : "0");
        add("pelerin_station_clock_jump", "", health.clock_jump ? "1" : "0");
    }
    return samples;
}

// The samples of `previous` that are this system's: a file of an earlier version, or of the
// system under labels it no longer has, would give series of their own beside this run's.
std::map<std::string, std::vector<std::string>> CarriedSamples(const MetricsUpdate& update,
                                                               const PreviousMetrics& previous) {
    // The comma at the end makes the match stop at a whole label list and requires a further label
    // behind it, as each station sample has.
    const std::string labels = "{" + SystemLabels(update) + ",";
    std::map<std::string, std::vector<std::string>> carried;
    for (const auto& [name, lines] : previous.station_samples) {
        for (const std::string& line : lines) {
            // Every stored line begins with its metric's name, so the labels are compared from
            // just behind it.
            if (line.compare(name.size(), labels.size(), labels) == 0) {
                carried[name].push_back(line);
            }
        }
    }
    return carried;
}

}  // namespace

std::string MetricsSystemId(const std::string& system_file) {
    Digest digest;
    digest.Add(system_file);
    // Sixteen hex digits and the closing NUL. The zero padding keeps the id at one length whatever
    // the digest.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, digest.Value());
    return hex;
}

std::string MetricsFileName(const std::string& system, const std::string& system_file) {
    std::string name = "pelerin_";
    for (const char c : system) {
        // Works byte by byte, so a character stored in two bytes becomes two underscores. The 0x80
        // bound keeps the name to ASCII even where the locale counts higher bytes as letters.
        name +=
            std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80
                ? c
                : '_';
    }
    // "A B" and "A-B" both turn into A_B; the id made from the system file's path keeps their
    // files apart.
    return name + "_" + MetricsSystemId(system_file) + ".prom";
}

std::string EscapeLabelValue(const std::string& utf8) {
    std::string out;
    for (const char c : utf8) {
        // The backslash is escaped along with the other characters in a single pass; a later pass
        // for it would double the backslashes just added.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

PreviousMetrics ReadMetrics(const std::string& text) {
    PreviousMetrics previous;
    // MetricsText ends every line with a newline, so a text without one at its end was cut short
    // and its last number may lack digits.
    if (!text.empty() && text.back() != '\n') {
        return {};
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::string name;
        std::string value;
        if (!ReadSample(line, name, value)) {
            // One line that cannot be read discards everything gathered so far, so figures from a
            // damaged file are not mixed with new ones.
            return {};
        }
        int64_t number = 0;
        // Only these three are used as numbers, so only they must be whole and unsigned. Station
        // lines are kept as text.
        if (name == kRuns.name || name == kFailedRuns.name || name == kLastCompleted.name) {
            if (!ReadWhole(value, number)) {
                return {};
            }
        }
        if (name == kRuns.name) {
            previous.runs = number;
        } else if (name == kFailedRuns.name) {
            previous.failed_runs = number;
        } else if (name == kLastCompleted.name) {
            previous.last_completed = number;
        } else if (IsStationMetric(name)) {
            // The whole line is kept, labels and value included, so it can be written out again
            // unchanged. Other samples are dropped, since MetricsText writes them from the new
            // run.
            previous.station_samples[name].push_back(line);
        }
    }
    return previous;
}

std::string MetricsText(const MetricsUpdate& update, const PreviousMetrics& previous) {
    const RunRecord& run = update.run;
    const bool completed = RunCompleted(run.exit_status);
    Writer out(SystemLabels(update));
    out.One(kLastRun, run.ended);
    out.One(kExitStatus, run.exit_status);
    out.One(kSuccess, completed ? 1 : 0);
    // A failed run keeps the earlier time. Until some run has completed there is none, and the
    // metric is left out instead of being given as 0.
    const std::optional<int64_t> last_completed =
        completed ? std::optional<int64_t>(run.ended) : previous.last_completed;
    if (last_completed) {
        out.One(kLastCompleted, *last_completed);
    }
    out.One(kDuration, run.ended - run.started);
    out.One(kBytes, run.bytes);
    // One head for two samples: new and repeated lines are told apart by the kind label, so One
    // does not fit here.
    out.Head(kLines);
    out.Sample(kLines, std::to_string(run.lines_new), ",kind=\"new\"");
    out.Sample(kLines, std::to_string(run.lines_repeated), ",kind=\"repeated\"");
    out.One(kRefused, run.refused);
    out.One(kRemarks, run.remarks);
    out.One(kRemoved, run.lines_removed);
    out.One(kGivenWay, run.lines_given_way);
    out.One(kRuns, previous.runs + 1);
    // With 7 runs and 2 failures in the old file, a failed run writes 8 and 3, and a completed one
    // 8 and 2.
    out.One(kFailedRuns, previous.failed_runs + (completed ? 0 : 1));

    // A run that judged no station repeats the old samples, so the series do not vanish. A
    // judgment with an empty list does count and leaves the file without station samples.
    const auto stations =
        update.stations ? StationSamples(update) : CarriedSamples(update, previous);
    // Follows the table and not the map, whose order is alphabetical, so the order of the file
    // stays fixed.
    for (const Metric& metric : kStationMetrics) {
        const auto samples = stations.find(metric.name);
        // A metric without samples gets no head either.
        if (samples == stations.end() || samples->second.empty()) {
            continue;
        }
        out.Head(metric);
        for (const std::string& line : samples->second) {
            out.Line(line);
        }
    }
    return out.Text();
}

void WriteMetrics(const std::string& dir, const MetricsUpdate& update) {
    const std::string path = (!dir.empty() && dir.back() == '/' ? dir : dir + "/") +
                             MetricsFileName(update.system, update.system_file);
    // The first run of a system finds no file and starts from the defaults, as does a run whose
    // old file ReadMetrics rejects.
    const PreviousMetrics previous =
        FileExists(path) ? ReadMetrics(ReadWholeFile(path)) : PreviousMetrics{};
    // The old file is read in full before it is replaced, and the replacement is atomic, so a
    // collector that reads it meanwhile gets the old text or the new one, never a part. Mode 0644
    // lets a collector under another user read it.
    SaveFileAtomically(path, MetricsText(update, previous), 0644);
}

}  // namespace pelerin
