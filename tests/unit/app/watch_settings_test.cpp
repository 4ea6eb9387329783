/*
 * Takes each row through ParseCommandLine and then ReadWatchSettings, and compares either the
 * settings or the exact error text. The variables come from a map in the row through a lookup
 * function, so those set on the machine running the test play no part. The time zone rows still
 * depend on the machine, which must know Europe/Copenhagen.
 */
#include "app/WatchSettings.h"

#include <gtest/gtest.h>

#include <map>

namespace pelerin {
namespace {

// An option hides its variable completely: with "--silent-after 90m" the variable holds "bad", yet
// the row reads without error and gives 90 * 60 = 5400 seconds.
TEST(WatchSettings, OptionsBeforeTheEnvironmentAndWhatIsRefused) {
    struct Case {
        const char* legend;
        std::vector<std::string> options;
        std::map<std::string, std::string> environment;
        // Compared in full, so a change of wording in the reader has to be made here too. The
        // message names the place the bad value came from, the variable or the option.
        const char* error;  // empty: read
        // In seconds, like flat_after and schedule_period. Rows with an error never have this or
        // the later fields compared.
        int64_t silent_after;
        int64_t flat_after;
        double tolerance;
        // Station code and value column, in the order written. Column 0 means that none was given:
        // "K03:2, K07" becomes K03 with 2 and K07 with 0.
        std::vector<std::pair<std::string, int>> exempt;
        bool silent_status;
        // Stays 0 without --scheduled, even when PELERIN_RUN_PERIOD is set. With it, the
        // variable's period counts, or 3 * 3600 = 10800 when there is none.
        int64_t schedule_period = 0;
    };
    const Case cases[] = {
        {"the defaults", {}, {}, "", 6 * 3600, 12 * 3600, 0, {}, false},
        {"from the environment",
         {},
         {{"PELERIN_SILENT_AFTER", "3h"},
          {"PELERIN_FLAT_AFTER", "1d"},
          {"PELERIN_FLAT_TOLERANCE", "0.05"},
          {"PELERIN_FLAT_EXEMPT", "K03:2, K07"},
          {"PELERIN_SILENT_STATUS", "yes"}},
         "",
         3 * 3600,
         24 * 3600,
         0.05,
         {{"K03", 2}, {"K07", 0}},
         true},
        {"an option outranks its variable",
         {"--silent-after", "90m"},
         {{"PELERIN_SILENT_AFTER", "bad"}},
         "",
         90 * 60,
         12 * 3600,
         0,
         {},
         false},
        {"a duration that cannot be read names its variable",
         {},
         {{"PELERIN_SILENT_AFTER", "6 hours"}},
         "PELERIN_SILENT_AFTER takes a duration such as 6h, 90m or 2d, not 6 hours",
         0,
         0,
         0,
         {},
         false},
        {"or its option",
         {"--flat-after=0"},
         {},
         "--flat-after takes a duration such as 12h, 90m or 2d, not 0",
         0,
         0,
         0,
         {},
         false},
        {"a tolerance below zero",
         {"--flat-tolerance", "-1"},
         {},
         "--flat-tolerance takes a number of 0 or more, such as 0.1, not -1",
         0,
         0,
         0,
         {},
         false},
        {"a value column past eight",
         {"--flat-exempt", "K03:9"},
         {},
         "--flat-exempt takes station codes, each with :1 to :8 for one of its values, such as "
         "\"K03:2 K07\", not K03:9",
         0,
         0,
         0,
         {},
         false},
        {"a zone of the logger that the machine knows",
         {},
         {{"PELERIN_LOGGER_TZ", "Europe/Copenhagen"}},
         "",
         6 * 3600,
         12 * 3600,
         0,
         {},
         false},
        {"one it does not",
         {},
         {{"PELERIN_LOGGER_TZ", "Europe/Nowhere"}},
         "PELERIN_LOGGER_TZ names no time zone of /usr/share/zoneinfo (such as "
         "Europe/Copenhagen): Europe/Nowhere",
         0,
         0,
         0,
         {},
         false},
        {"a run that its schedule started: the packaged timer's period",
         {"--scheduled"},
         {},
         "",
         6 * 3600,
         12 * 3600,
         0,
         {},
         false,
         3 * 3600},
        {"or the period its environment gives",
         {"--scheduled"},
         {{"PELERIN_RUN_PERIOD", "1h"}},
         "",
         6 * 3600,
         12 * 3600,
         0,
         {},
         false,
         3600},
        {"a run by hand has none",
         {},
         {{"PELERIN_RUN_PERIOD", "1h"}},
         "",
         6 * 3600,
         12 * 3600,
         0,
         {},
         false,
         0},
        {"a period that is no duration",
         {"--scheduled", "--run-period", "hourly"},
         {},
         "--run-period takes a duration such as 3h, 1h or 1d, not hourly",
         0,
         0,
         0,
         {},
         false},
        {"a status setting that is neither yes nor no",
         {},
         {{"PELERIN_SILENT_STATUS", "maybe"}},
         "PELERIN_SILENT_STATUS takes yes or no, not maybe",
         0,
         0,
         0,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const CommandLine command_line = ParseCommandLine(c.options);
        // Bad values such as "--flat-after=0" must pass the parser as a normal run, because
        // refusing them is left to ReadWatchSettings. A usage error here ends the whole test, not
        // just the row, and prints the parser's own message.
        ASSERT_EQ(command_line.mode, Mode::kRun) << command_line.error;
        // Answers like getenv, with null for a variable that is not set. The pointer refers to
        // text in the row's map, which outlives the call.
        const auto environment = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        WatchSettings settings;
        std::string error;
        const bool read = ReadWatchSettings(command_line, environment, settings, error);
        EXPECT_EQ(error, c.error);
        // An empty expected text means the settings must be read, so the return value and the
        // error text have to agree.
        EXPECT_EQ(read, *c.error == '\0');
        if (!read) {
            continue;
        }
        EXPECT_EQ(settings.health.silent_after, c.silent_after);
        EXPECT_EQ(settings.health.flat_after, c.flat_after);
        // Allows for rounding in the last digits, since 0.05 has no exact binary form.
        EXPECT_DOUBLE_EQ(settings.health.flat_tolerance, c.tolerance);
        EXPECT_EQ(settings.health.flat_exempt, c.exempt);
        EXPECT_EQ(settings.silent_status, c.silent_status);
        EXPECT_EQ(settings.schedule_period, c.schedule_period);
    }
}

}  // namespace
}  // namespace pelerin
