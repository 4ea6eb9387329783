/*
 * Puts the watch's records into words and script for the pages. HealthWords and RunTimeText give
 * short texts, ScriptString makes a text fit for a script, and RunsScript uses the latter two to
 * write the sidecar. The sidecar carries times and intervals both as numbers to reckon with and as
 * finished texts to show.
 */
#include "report/RunHistory.h"

#include <algorithm>
#include <vector>

#include "platform/Clock.h"
#include "report/ChartData.h"

namespace pelerin {

std::string HealthWords(const std::optional<StationHealth>& health, bool ahead) {
    std::vector<std::string> words;
    if (health && health->silent) {
        words.emplace_back("tavs");
    }
    if (health && !health->flat_values.empty()) {
        std::string flat = "flad: værdi ";
        // The last value is joined by " og " and those between by a comma: 2, 5 and 7 give "2, 5
        // og 7".
        for (size_t i = 0; i < health->flat_values.size(); ++i) {
            flat += (i == 0                                ? ""
                     : i + 1 == health->flat_values.size() ? " og "
                                                           : ", ") +
                    std::to_string(health->flat_values[i]);
        }
        words.push_back(flat);
    }
    // One phrase for either source, so it is not told twice when the judgment and the caller
    // agree.
    if (ahead || (health && health->clock_ahead)) {
        words.emplace_back("loggerens ur går foran");
    }
    if (health && health->clock_jump) {
        words.emplace_back("loggerens ur er stillet om");
    }
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : "; ") + word;
    }
    return text;
}

std::string RunsScriptName(const std::string& system_name) {
    return system_name + "runs.js";
}

std::string ScriptString(const std::string& utf8) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(utf8.size() + 2);
    for (size_t i = 0; i < utf8.size(); ++i) {
        // The two separators are E2 80 A8 and E2 80 A9 in UTF-8. The test of `i + 2` below keeps
        // the look-ahead inside the text; a sequence cut off at the end passes byte by byte, like
        // other bytes from 0x80 up.
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // U+2028 and U+2029 end a line in older JavaScript, even inside a string.
        if (byte == 0xE2 && i + 2 < utf8.size() &&
            static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips the two bytes already covered; the loop's own step takes the first.
            i += 2;
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F || byte == '<' || byte == '>' || byte == '&') {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out + "\"";
}

std::string RunTimeText(int64_t unix_seconds) {
    const DateTime t = LocalDateTime(unix_seconds);
    return FormatDate(t) + " " + FormatTime(t);
}

std::string RunsScript(const std::vector<RunRecord>& runs, int64_t usual_interval,
                       int64_t written) {
    std::string out = "var pelerinRuns = {\"written\": " + std::to_string(written) +
                      ", \"writtenText\": " + ScriptString(RunTimeText(written)) +
                      ", \"interval\": " + std::to_string(usual_interval) + ", \"intervalText\": " +
                      ScriptString(usual_interval > 0 ? AgeText(usual_interval) : "") +
                      ", \"runs\": [";
    // Keeps the front of the list, which holds the latest runs; older ones fall away.
    const size_t count = std::min(runs.size(), static_cast<size_t>(kSidecarRuns));
    for (size_t i = 0; i < count; ++i) {
        const RunRecord& run = runs[i];
        out += i == 0 ? "\n" : ",\n";
        // "completed" is settled here by RunCompleted, so a reader of the sidecar need not know
        // which statuses count as completed.
        out += "{\"started\": " + std::to_string(run.started) +
               ", \"ended\": " + std::to_string(run.ended) +
               ", \"status\": " + std::to_string(run.exit_status) +
               ", \"completed\": " + (RunCompleted(run.exit_status) ? "true" : "false") +
               ", \"time\": " + ScriptString(RunTimeText(run.started)) +
               ", \"line\": " + ScriptString(run.last_line) + "}";
    }
    return out + "]};\n";
}

}  // namespace pelerin
