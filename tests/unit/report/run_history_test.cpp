// The sidecar of the runs: what a run's last line may hold never ends the script or breaks
// its line, and the history's usual interval.
#include "report/RunHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelerin {
namespace {

TEST(RunsScript, ALastLineIsAStringThatNothingInItCanEndOrBreak) {
    const struct {
        const char* legend;
        // A std::string with a given length can carry a NUL, where a plain literal would end at
        // it.
        std::string line;
        std::string json;
    } cases[] = {
        {"plain words and Danish letters stay as they are", "filed 3 lines, mål ø",
         R"("filed 3 lines, mål ø")"},
        {"the end of a script", "</script><script>alert(1)</script>",
         R"("\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"},
        {"the start of a comment, which would hide the rest", "<!-- x", R"("\u003c!-- x")"},
        {"quotes, backslashes and an ampersand", "a \"b\" \\ c & d", R"("a \"b\" \\ c \u0026 d")"},
        {"control characters", std::string("a\nb\r\tc\x01\x1f\x7f", 9),
         R"("a\u000ab\u000d\u0009c\u0001\u001f\u007f")"},
        {"a NUL", std::string("a\0b", 3), R"("a\u0000b")"},
        {"the line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         R"("a\u2028b\u2029")"},
        {"a cut-off multibyte letter at the end", "a\xE2\x80", "\"a\xE2\x80\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(ScriptString(c.line), c.json);
        RunRecord run;
        run.started = 1773482400;
        run.exit_status = 79;
        run.last_line = c.line;
        const std::string script = RunsScript({run}, 0, 1773482460);
        // The closing brace in the search shows that the line is the last member and that the
        // string ended where it should.
        EXPECT_NE(script.find(", \"line\": " + c.json + "}"), std::string::npos) << script;
        // One statement on lines of its own: no raw control character but its newlines.
        for (const char byte : script) {
            // The cast matters where char is signed: the bytes of ø would be negative there and
            // count as control characters.
            EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20 && byte != '\n') << script;
        }
    }
}

// Makes five runs more than the script may hold, an hour apart with the latest first. Status 74
// must read as not completed and 66 as completed.
TEST(RunsScript, HoldsTheLatestRunsFirstWithTheirOutcome) {
    std::vector<RunRecord> runs;
    for (int i = 0; i < kSidecarRuns + 5; ++i) {
        RunRecord run;
        run.started = 1773482400 - int64_t{i} * 3600;
        run.ended = run.started + 30;
        run.exit_status = i == 0 ? 74 : i == 1 ? 66 : 0;
        runs.push_back(run);
    }
    const std::string script = RunsScript(runs, 3600, 1773482460);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // script begins.
    ASSERT_EQ(script.rfind("var pelerinRuns = {\"written\": 1773482460, \"writtenText\": \"" +
                               RunTimeText(1773482460) +
                               "\", \"interval\": 3600, \"intervalText\": \"1 t 00 min\", "
                               "\"runs\": [\n{\"started\": 1773482400, \"ended\": 1773482430, "
                               "\"status\": 74, \"completed\": false, \"time\": \"" +
                               RunTimeText(1773482400) + "\", \"line\": \"\"},\n",
                           0),
              0U)
        << script;
    EXPECT_NE(script.find("\"status\": 66, \"completed\": true"), std::string::npos)
        << "a silent station's run is a completed one";
    size_t held = 0;
    // Counts the run objects by their first member; the five surplus runs must be missing.
    for (size_t at = script.find("{\"started\""); at != std::string::npos;
         at = script.find("{\"started\"", at + 1)) {
        ++held;
    }
    EXPECT_EQ(held, static_cast<size_t>(kSidecarRuns));
    EXPECT_EQ(script.substr(script.size() - 4), "]};\n");
}

TEST(UsualRunInterval, IsThePeriodOfTheLatestScheduledRun) {
    // The periods of the runs' schedules, the latest run first; 0 for a run by hand.
    const auto runs = [](std::vector<int64_t> periods) {
        std::vector<RunRecord> out;
        for (const int64_t period : periods) {
            RunRecord run;
            run.period_seconds = period;
            out.push_back(run);
        }
        return out;
    };
    const struct {
        const char* legend;
        std::vector<RunRecord> runs;
        int64_t interval;
    } cases[] = {
        {"every three hours, a few runs by hand since the last", runs({0, 0, 0, 10800, 10800}),
         10800},
        {"the schedule changed: the latest tells", runs({3600, 10800, 10800}), 3600},
        {"only runs by hand", runs({0, 0, 0}), 0},
        {"no runs", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(UsualRunInterval(c.runs), c.interval);
    }
}

}  // namespace
}  // namespace pelerin
