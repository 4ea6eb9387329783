// The chart page of a system, SYSTEM + "graf.html" beside the report page: per station the
// time and age of its last line, what this run filed of it, and a chart of its values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "report/ChartData.h"
#include "watch/Health.h"
#include "watch/RunRecord.h"

namespace pelerin {

// The days up to each station's last line that its chart holds.
constexpr int kChartDays = 30;

// What this run did with a station's lines.
struct StationRunCounts {
    size_t filed = 0;    // sorted to the station and filed
    size_t refused = 0;  // in the error file
    size_t remarks = 0;  // lines of its remarks
};

struct ChartStation {
    std::string code;  // Windows-1252, as the logger sent it
    bool in_transfer = false;
    StationRunCounts run;
    // "YYYY-MM-DD HH:MM:SS" of its latest line; empty when the database has none with a time.
    std::string last_time;
    // Its readings over the days up to its last line, in time order.
    std::vector<ChartRow> rows;
    // As the last run judged it, where the database holds a judgment of it.
    std::optional<StationHealth> health = std::nullopt;
};

struct ChartPageContent {
    std::string system_name;  // without a directory: the pages lie side by side
    DateTime run_time;
    std::vector<ChartStation> stations;
    // A last line this far after the run marks its station: the logger's clock runs ahead.
    int64_t ahead_margin = 3 * 60 * 60;
    // The zone the logger's clock keeps, in which the ages of the lines are taken; empty: the
    // machine's.
    std::string logger_zone = {};
    // The run that writes the page, in Unix seconds: its start, and its time of writing.
    int64_t run_started = 0;
    int64_t run_ended = 0;
    // The usual interval of the runs (UsualRunInterval); 0 when no run was scheduled.
    int64_t usual_interval = 0;
    // The runs before this one, the latest first.
    std::vector<RunRecord> runs = {};
};

// The page in UTF-8. It loads "dygraph.min.js" and "dygraph.min.css" from beside itself and
// holds its data, so it draws from disk and offline. It loads the sidecar of the runs
// (RunsScript) too, to tell of the runs after its own; without it, it says nothing of them.
std::string ChartPageHtml(const ChartPageContent& page);

// The chart library's files that the page loads.
extern const char* const kChartLibraryFiles[2];

// Copies the chart library's files from `library_dir` into `page_dir` where they are missing
// or differ. Throws FileError.
void CopyChartLibrary(const std::string& library_dir, const std::string& page_dir);

}  // namespace pelerin
