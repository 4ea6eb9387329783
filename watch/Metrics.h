// The run's figures for Prometheus: a file in the text exposition format that node_exporter's
// textfile collector serves. Each system has a file of its own, rewritten whole by every run;
// what a run does not know afresh (the counters, the last completed run, the stations' figures
// of a run that did not judge them) it carries on from the file the run before it left.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "watch/Health.h"
#include "watch/RunRecord.h"

namespace pelerin {

struct MetricsUpdate {
    std::string system;  // the system's key (name without directory), as the file system names it
    std::string system_file;  // absolute path of SYSTEM.bib
    RunRecord run;            // this run; run.ended is its time
    // This run's station figures; none when it has none (it failed before judging, or ran
    // without the database): the file then keeps the figures it held.
    std::optional<std::vector<StationHealth>> stations;
    std::string logger_zone;  // the time zone the logger's wall clock is in; empty: the machine's
};

// 16 hex digits of a digest of the system file's path: the label `system_id` of every series,
// which tells two systems of one name in two directories apart, and the end of the file's name.
std::string MetricsSystemId(const std::string& system_file);

// "pelerin_" + the system with every byte but [a-zA-Z0-9_] made "_" + "_" + MetricsSystemId +
// ".prom".
std::string MetricsFileName(const std::string& system, const std::string& system_file);

// What a file written before holds that the next one carries on.
struct PreviousMetrics {
    int64_t runs = 0;
    int64_t failed_runs = 0;
    std::optional<int64_t> last_completed;
    // The station samples, whole lines without their newline, by metric name.
    std::map<std::string, std::vector<std::string>> station_samples;
};

// Reads a file MetricsText wrote. Anything that is not a well-formed file of the format (a
// line that is no comment and no sample, a counter that is no whole number, a missing last
// newline) keeps nothing: a damaged file starts the figures afresh.
PreviousMetrics ReadMetrics(const std::string& text);

// The file's text for this run, on from `previous`. Every series carries the system's labels
// (`system`, `system_id`, `system_file`); the station samples of `previous` that do not carry
// this system's are not carried on.
std::string MetricsText(const MetricsUpdate& update, const PreviousMetrics& previous);

// A label value as the exposition format writes it between its quotes.
std::string EscapeLabelValue(const std::string& utf8);

// Writes DIR/MetricsFileName() atomically, readable by everyone (node_exporter runs as a user
// of its own), on from the file that is there. Throws FileError.
void WriteMetrics(const std::string& dir, const MetricsUpdate& update);

}  // namespace pelerin
