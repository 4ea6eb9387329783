// The watch as the pages show it: the sidecar script of the runs that every run rewrites
// beside the chart page, the texts of a run, and a station's health in words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "watch/Health.h"
#include "watch/RunRecord.h"

namespace pelerin {

// The runs a sidecar holds at most.
constexpr int kSidecarRuns = 50;

// The sidecar SYSTEM + "runs.js": `var pelerinRuns = {...};` with the time it is `written`
// (Unix seconds), the `usual_interval` of the runs (seconds, 0 unknown) and the `runs`, latest
// first, at most kSidecarRuns of them. Its texts are escaped so that nothing in them ends the
// script or breaks its line.
std::string RunsScript(const std::vector<RunRecord>& runs, int64_t usual_interval, int64_t written);

// A station's troubles in words, so that a page does not tell them by colour alone: "tavs",
// "flad: værdi 2 og 5", "loggerens ur går foran" (from the judgment or from `ahead`),
// "loggerens ur er stillet om", joined by "; "; empty for none.
std::string HealthWords(const std::optional<StationHealth>& health, bool ahead);

// The sidecar's name beside the chart page of `system_name`.
std::string RunsScriptName(const std::string& system_name);

// UTF-8 as a JSON string, quotes included, safe inside a <script>: "<", ">" and "&" as
// \u escapes, so no "</script>" or "<!--" can form, and control characters, U+2028 and
// U+2029 escaped.
std::string ScriptString(const std::string& utf8);

// The machine's local time of Unix seconds: "14-03-2026 09:30:00".
std::string RunTimeText(int64_t unix_seconds);

}  // namespace pelerin
