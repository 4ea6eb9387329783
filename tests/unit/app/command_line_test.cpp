/*
 * Parses argument lists with ParseCommandLine and hour texts with ReadClockMargin, and compares
 * what comes back with tables of expected results. The first table checks the mode, its value, the
 * remaining arguments, the front end and whether an error text is set. The second looks only at
 * whether a usage error is marked as coming from a status check, and the third at the conversion
 * of hours to seconds. Rows share no state, so they can be added or moved freely, and a failure
 * names its row by the legend.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace pelerin {
namespace {

// One command line and what the parser must make of it. All the expected fields are compared in
// usage error rows too, so an error must leave no half-read result: "--check a b" expects an empty
// file although "a" came first, and "--window --console" expects kAuto.
struct CommandLineCase {
    const char* legend;
    // Without the program's name: the first element is already an option or the system.
    std::vector<std::string> args;
    Mode mode;
    // The value of the mode's option, which is not always a file: "--sync nord" puts the system
    // name here, while a plain run leaves it empty and has "nord" in arguments.
    std::string file;
    std::vector<std::string> arguments;
    // Last and defaulted, so that rows without --window or --console can leave it out.
    FrontEndChoice front_end = FrontEndChoice::kAuto;
};

TEST(CommandLine, ReadsAsTheRowsSay) {
    // Order matters in these rows. In a plain run the options stand before the system, so "nord
    // -h" is refused, and "--" lets a name begin with a dash. A mode takes the system as its own
    // value, so its filters may follow: "--rebuild nord --from 2026" is read. What --from accepts
    // depends on the mode: the full date that export takes is refused by rebuild.
    const CommandLineCase cases[] = {
        {"nothing: the one system of the directory", {}, Mode::kRun, "", {}},
        {"a system and P", {"nord", "P"}, Mode::kRun, "", {"nord", "P"}},
        {"short help", {"-h"}, Mode::kHelp, "", {}},
        {"long help wins over what follows", {"--help", "x", "y"}, Mode::kHelp, "", {}},
        {"short version", {"-V"}, Mode::kVersion, "", {}},
        {"decode with its file", {"--decode", "PakData.123"}, Mode::kDecode, "PakData.123", {}},
        {"decode=FILE", {"--decode=PakData.123"}, Mode::kDecode, "PakData.123", {}},
        {"check=FILE", {"--check=K0126000.dat"}, Mode::kCheck, "K0126000.dat", {}},
        {"a system name after --", {"--", "-nord", "P"}, Mode::kRun, "", {"-nord", "P"}},
        {"an unknown short option", {"-x"}, Mode::kUsageError, "", {}},
        {"a lone dash", {"-"}, Mode::kUsageError, "", {}},
        {"an unknown long option", {"--decoder", "f"}, Mode::kUsageError, "", {}},
        {"an option after the system", {"nord", "-h"}, Mode::kUsageError, "", {}},
        {"two modes at once", {"--decode", "a", "--check", "b"}, Mode::kUsageError, "", {}},
        {"an argument after the mode's file", {"--check", "a", "b"}, Mode::kUsageError, "", {}},
        {"a mode without its file", {"--check"}, Mode::kUsageError, "", {}},
        {"a mode with an empty file", {"--check="}, Mode::kUsageError, "", {}},
        {"a mode with an empty file apart", {"--decode", ""}, Mode::kUsageError, "", {}},
        {"a mode with an empty system", {"--sync="}, Mode::kUsageError, "", {}},
        {"the window forced, with a system and P",
         {"--window", "nord", "P"},
         Mode::kRun,
         "",
         {"nord", "P"},
         FrontEndChoice::kWindow},
        {"the console forced, twice",
         {"--console", "--console"},
         Mode::kRun,
         "",
         {},
         FrontEndChoice::kConsole},
        {"the window and the console at once",
         {"--window", "--console"},
         Mode::kUsageError,
         "",
         {}},
        {"the window after the system", {"nord", "--window"}, Mode::kUsageError, "", {}},
        {"init with its three",
         {"--init", "nord", "ttyUSB0,9600", "/srv/maaling/nord"},
         Mode::kInit,
         "",
         {"nord", "ttyUSB0,9600", "/srv/maaling/nord"}},
        {"init short of its folder", {"--init", "nord", "ttyUSB0"}, Mode::kUsageError, "", {}},
        {"init and check at once", {"--check", "a", "--init"}, Mode::kUsageError, "", {}},
        {"sync with its system", {"--sync", "nord"}, Mode::kSync, "nord", {}},
        {"export with its filters",
         {"--database=none", "--export", "nord", "--station", "K01", "--from", "2026-03-01"},
         Mode::kExport,
         "nord",
         {}},
        {"a filter without export", {"--station", "K01", "nord"}, Mode::kUsageError, "", {}},
        {"a database without its value", {"--database"}, Mode::kUsageError, "", {}},
        {"sync and export at once", {"--sync", "a", "--export", "b"}, Mode::kUsageError, "", {}},
        {"a clock margin", {"--clock-margin", "1.5", "nord"}, Mode::kRun, "", {"nord"}},
        {"a clock margin that is no number of hours",
         {"--clock-margin=3h", "nord"},
         Mode::kUsageError,
         "",
         {}},
        {"rebuild with its system", {"--rebuild", "nord"}, Mode::kRebuild, "nord", {}},
        {"rebuild from a year, given after the system",
         {"--rebuild", "nord", "--from", "2026"},
         Mode::kRebuild,
         "nord",
         {}},
        {"rebuild from a date",
         {"--rebuild", "nord", "--from", "2026-03-01"},
         Mode::kUsageError,
         "",
         {}},
        {"rebuild with an export filter",
         {"--to", "2026", "--rebuild", "nord"},
         Mode::kUsageError,
         "",
         {}},
        {"rebuild without its system", {"--rebuild"}, Mode::kUsageError, "", {}},
        {"a year without rebuild or export", {"--from", "2026", "nord"}, Mode::kUsageError, "", {}},
        {"status with its system and limits",
         {"--status", "nord", "--warning", "90m", "--critical=1d12h"},
         Mode::kStatus,
         "nord",
         {}},
        {"status with a warning that is no duration",
         {"--status", "nord", "--warning", "1.5h"},
         Mode::kUsageError,
         "",
         {}},
        {"status with a critical of zero",
         {"--critical=0", "--status=nord"},
         Mode::kUsageError,
         "",
         {}},
        {"a warning without status", {"--warning", "6h", "nord"}, Mode::kUsageError, "", {}},
        {"status without its system", {"--status"}, Mode::kUsageError, "", {}},
        {"a run of its schedule", {"--scheduled", "nord"}, Mode::kRun, "", {"nord"}},
        {"a check is no run of a schedule",
         {"--scheduled", "--status", "nord"},
         Mode::kUsageError,
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.file, c.file);
        EXPECT_EQ(line.arguments, c.arguments);
        EXPECT_EQ(line.front_end, c.front_end);
        // Holds both ways: a usage error must explain itself, and a line that was read must leave
        // no error text behind.
        EXPECT_EQ(line.error.empty(), c.mode != Mode::kUsageError);
    }
}

// In the first row the error comes before --status, so the parser cannot decide the mark from the
// arguments it had read when it met "--x"; the --status after it must still count.
TEST(CommandLine, AStatusCheckSaysItsUsageErrorAsAPlugin) {
    const struct {
        const char* legend;
        std::vector<std::string> args;
        bool status_check;
    } cases[] = {
        {"an unknown option before --status", {"--x", "--status", "nord"}, true},
        {"plain seconds are a duration", {"--status=nord", "--warning=6"}, false},
        {"a bad limit", {"--status=nord", "--warning=6x"}, true},
        {"another mode", {"--export", "nord", "--warning=6h"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        const CommandLine line = ParseCommandLine(c.args);
        // Both halves must hold for true. An expected false does not tell which one failed, so a
        // line that is read without error gives false whatever its status_check says.
        EXPECT_EQ(line.mode == Mode::kUsageError && line.status_check, c.status_check);
    }
}

// The upper bound is inclusive: 8784 gives 8784 * 3600 = 31622400 seconds and 8785 is refused. The
// row of twenty nines does not fit in 64 bits, so it must be refused and not wrap round to a small
// number.
TEST(CommandLine, AClockMarginIsHoursWithAtMostOneDecimal) {
    const struct {
        const char* text;
        bool read;
        int64_t seconds;
    } cases[] = {{"3", true, 3 * 3600},    {"0", true, 0},     {"0.5", true, 1800},
                 {"8784", true, 31622400}, {"8785", false, 0}, {"1.25", false, 0},
                 {"-1", false, 0},         {".5", false, 0},   {"99999999999999999999", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -1, so a call that returns true without storing a result fails below.
        // Starting from 0 would hide that in the "0" row.
        int64_t seconds = -1;
        EXPECT_EQ(ReadClockMargin(c.text, seconds), c.read);
        // After a refusal only the return value is checked; nothing here fixes what seconds then
        // holds.
        if (c.read) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}

}  // namespace
}  // namespace pelerin
