// Loggers whose clocks fail as they do in the field, each followed over a few process-only runs
// of the real binary with its clock placed by libfaketime: every line of the right time stays
// in exactly one archive or month file, every row of the station database has the date its
// line was recorded on, no two rows stand for one moment, and the run names what it met.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "store_support.h"
#include "turn_of_year_support.h"

namespace pelerin {
namespace {

// Hourly lines of K01 whose clock shows `shown` for the first of them, in the year that date
// is filed under; `right` when that is the moment it was recorded.
struct Stretch {
    // Later lines of the stretch follow at one hour each: 108 lines from 10-06-2027 12:00 end 107
    // hours on, at 14-06-2027 23:00, the time the expected texts name.
    DateTime shown;
    int count = 0;
    // When false, the lines may be dropped or give way to others; a row that does stand for one
    // must still bear the date shown.
    bool right = true;
};

// One process-only run at `time` (the machine's clock) of transfer `number`. A run that opens a
// new year files the transfer recorded as acknowledged, with the directories of that year.
struct Step {
    // Written as "2027-06-15 12:00:00"; the test cuts day, month and year out by position, so the
    // form must hold.
    std::string time;
    // Two digits of the year, then three of the transfer: "27001" is year 27, transfer 001.
    std::string number;
    std::vector<Stretch> lines;
    bool new_year = false;
    // Texts the run log, the last line and the remarks page hold, and files that must not be.
    std::vector<std::string> log = {};
    // `log` is looked for in standard output, `last_line` in standard error. With both left empty
    // the run must not speak of a clock at all.
    std::vector<std::string> last_line = {};
    std::vector<std::string> remarks = {};
    std::vector<std::string> no_files = {};
    // What the run history keeps of the run: lines that gave way; and whether the station's
    // health says its clock jumped.
    int given_way = 0;
    // Compared after each step, so a step that leaves it false demands that the mark of an earlier
    // jump is gone again.
    bool jumped = false;
};

struct ClockCase {
    const char* legend;
    // Ends in a slash, as the names of subdirectories and files are put straight after it.
    std::string data_dir;
    // Run in order in one directory, so each run meets the archives, database and setup that the
    // runs before it left.
    std::vector<Step> steps;
};

// Lets GoogleTest print a failing case by its legend; without it the parameter would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const ClockCase& c) {
    return out << c.legend;
}

// The seconds are a fixed 00, because the lines carry no more than minutes. The result is compared
// as text with the times of the database's rows.
std::string IsoTime(const DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:00", t.year, t.month, t.day, t.hour,
                  t.minute);
    return text;
}

class ClockFaults : public testing::TestWithParam<ClockCase> {};

// Each step builds one transfer, runs the program on it and then checks the whole database, not
// just the new rows. What was sent is gathered over all steps, so a line lost or dated anew by a
// later run is caught too.
TEST_P(ClockFaults, KeepEveryLineOfTheRightTimeOnceAndDateEveryRowAsItsLineWasRecorded) {
    const ClockCase& c = GetParam();
    TempDir dir;
    for (const char* sub : {"pakdata", "rawdata"}) {
        std::filesystem::create_directories(dir / (c.data_dir + sub));
    }
    // Every line sent so far, with the date-time it is to be filed under.
    std::map<std::string, std::string> dated;
    // Only grows: a line of the first run must still be held exactly once after the last.
    std::set<std::string> right;
    // Counts on through stretches and steps, also where the clock jumps. It keeps two lines with
    // the same day and time a year apart distinct, which the maps keyed by line text depend on.
    int sequence = 1;
    // Changes when a step opens a new year and stays changed for the steps after it.
    std::string data_dir = c.data_dir;
    for (const Step& step : c.steps) {
        SCOPED_TRACE("the run at " + step.time);
        std::vector<Rec> records;
        for (const Stretch& stretch : step.lines) {
            for (int i = 0; i < stretch.count; ++i) {
                // The addition carries over months and years: 9636 lines from 10-05-2026 00:00 end
                // at 15-06-2027 11:00, past one turn of the year.
                const DateTime t = AddSeconds(stretch.shown, int64_t{i} * 3600);
                char seq[8];
                char day[8];
                char time[8];
                // The number wraps from 9999 to 0001 and skips 0000: a sequence of 10000 gives
                // 9999 % 9999 + 1 = 1.
                std::snprintf(seq, sizeof seq, "%04d", (sequence - 1) % 9999 + 1);
                std::snprintf(day, sizeof day, "%02d-%02d", t.day, t.month);
                std::snprintf(time, sizeof time, "%02d:%02d", t.hour, t.minute);
                records.push_back(R("K01", seq, day, time, sequence % 10000));
                // The line is made from day and month alone, so this map is the one place where
                // the test keeps its year.
                dated[records.back().line] = IsoTime(t);
                if (stretch.right) {
                    right.insert(records.back().line);
                }
                ++sequence;
            }
        }
        const std::string last3 = step.number.substr(2);
        // For "27001" the new directory is DATA2027/, and the one used so far becomes the old one.
        // Both are needed for the pending record, so the old name is saved before `data_dir` is
        // overwritten.
        if (step.new_year) {
            const std::string year = "20" + step.number.substr(0, 2);
            const std::string old_dir = data_dir;
            data_dir = "DATA" + year + "/";
            for (const char* sub : {"pakdata", "rawdata"}) {
                std::filesystem::create_directories(dir / (data_dir + sub));
            }
            const int new_year = std::stoi(step.number.substr(0, 2));
            // Missing only when the case begins with the new year; otherwise the file of the step
            // before stands, still naming the old year. The number made up here is one of the year
            // before: 27 gives "26100".
            if (!dir.Exists("sys.bib")) {
                dir.Write("sys.bib", SystemFile({old_dir, "ttyS0,9600", "", "",
                                                 std::to_string(new_year - 1) + "100", "", "K01"}));
            }
            // The time is turned from "2027-06-15 12:00:00" into "15-06-2027 12:00:00"; substr(10)
            // brings the space before the hour along.
            dir.Write("sys.bib.pending",
                      PendingRecord(step.number, data_dir, old_dir, new_year, new_year - 1, true,
                                    step.time.substr(8, 2) + "-" + step.time.substr(5, 2) + "-" +
                                        step.time.substr(0, 4) + step.time.substr(10)));
        } else {
            dir.Write("sys.bib",
                      SystemFile({data_dir, "ttyS0,9600", "", "", step.number, "", "K01"}));
        }
        WriteTransfer(dir, records, data_dir, last3);
        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys", "P"}, FakedIn(dir, step.time));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        for (const std::string& text : step.log) {
            EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
        }
        for (const std::string& text : step.last_line) {
            EXPECT_NE(LastWord(run.err).find(text), std::string::npos) << text << "\n" << run.err;
        }
        // The guard against false alarms: a long silence or a turn of the year with sound clocks
        // must pass without a word.
        if (step.log.empty() && step.last_line.empty()) {
            EXPECT_EQ(run.err.find("clock"), std::string::npos) << run.err;
        }
        const std::string remarks = dir.Read("sysrem.html");
        for (const std::string& text : step.remarks) {
            EXPECT_NE(remarks.find(text), std::string::npos) << text << "\n" << remarks;
        }
        for (const std::string& file : step.no_files) {
            EXPECT_FALSE(dir.Exists(file)) << file;
        }
        const std::string db = dir / "sys.sqlite";
        // The newest run is this step's, as the steps go forward in time. Steps that name no
        // number expect 0.
        EXPECT_EQ(SqliteValue(db, "SELECT lines_given_way FROM runs ORDER BY ended DESC LIMIT 1"),
                  std::to_string(step.given_way));
        EXPECT_EQ(SqliteValue(db, "SELECT clock_jump FROM station_health WHERE station = 'K01'"),
                  step.jumped ? "1" : "0");

        // The database against what the lines were recorded on.
        std::map<std::string, int> held;
        // A multiset, so that two rows of one moment both stay and can be counted.
        std::multiset<std::string> times;
        for (const auto& [directory, line, time] : SqliteRows(dir / "sys.sqlite", dir.Path())) {
            ++held[line];
            times.insert(time);
            const auto known = dated.find(line);
            // Stops the test at a line that was never sent, before the next check reads through
            // the end iterator.
            ASSERT_NE(known, dated.end()) << line;
            EXPECT_EQ(time, known->second) << line;
        }
        for (const std::string& time : times) {
            EXPECT_EQ(times.count(time), 1u) << "two rows at " << time;
        }
        for (const std::string& line : right) {
            // A line without a row is absent from `held`; the subscript then yields 0, and the
            // check fails with its text.
            EXPECT_EQ(held[line], 1) << "a line of the right time not filed once: " << line;
        }
    }
}

// A year's transfer filed on 21 December by a version that dated each line alone: it noted
// the January lines as the next year's and took the December lines of the year before for
// its own. The first run of this version dates them again from the transfer's rawdata file.
TEST(OldYearNotes, AreDatedAgainAsTheTransferThatBroughtTheirLinesDatesThemNow) {
    TempDir dir;
    for (const char* sub : {"DATA2026/pakdata", "DATA2026/rawdata"}) {
        std::filesystem::create_directories(dir / sub);
    }
    std::vector<std::string> lines;
    // The old form of the notes: the archive file's name, then a year before each whole line it
    // applies to.
    std::vector<std::string> note{"[K0126000.dat]"};
    std::map<std::string, std::string> dated;
    const DateTime first{2025, 12, 21, 12, 0, 0};
    // 8760 hours are the 365 days up to 21-12-2026 11:00, so the transfer touches two Decembers
    // and one January.
    for (int i = 0; i < 8760; ++i) {
        const DateTime t = AddSeconds(first, int64_t{i} * 3600);
        char line[64];
        // The value counts up in tenths with the line: i = 12 gives 0001.3.
        std::snprintf(line, sizeof line, "K01 %04d %02d-%02d %02d:%02d %04d.%d ", i % 9999 + 1,
                      t.day, t.month, t.hour, t.minute, (i + 1) / 10, (i + 1) % 10);
        lines.push_back(line);
        dated[line] = IsoTime(t);
        // Picks the 504 lines of 1 to 21 January and notes them under the wrong year. The 2025
        // lines get no note, the other half of the fault.
        if (t.year == 2026 && t.month == 1 && t.day <= 21) {
            note.push_back(std::string("2027 ") + line);
        }
    }
    dir.Write("DATA2026/K0126000.dat", CrLf(lines));
    // The same lines as the archive file, under the number of the transfer that brought them,
    // 26300.
    dir.Write("DATA2026/rawdata/K0126300.dat", CrLf(lines));
    dir.Write("DATA2026/YEARS.DAT", CrLf(note));
    // Written by the run that took it.
    std::tm taken{};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December; -1 leaves summer time for
    // mktime to settle.
    taken.tm_year = 2026 - 1900;
    taken.tm_mon = 11;
    taken.tm_mday = 21;
    taken.tm_hour = 12;
    taken.tm_isdst = -1;
    const timespec times[2] = {{std::mktime(&taken), 0}, {std::mktime(&taken), 0}};
    // This process writes at the machine's real time, so the file is set back to 21-12-2026 12:00,
    // one hour before the run below.
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "DATA2026/rawdata/K0126300.dat").c_str(), times, 0), 0);

    // Exactly a year after the first line and with the same day and time; only sequence number and
    // value differ, and the two must get different years.
    const Rec next = R("K01", "8761", "21-12", "12:00", 8761);
    dated[next.line] = "2026-12-21 12:00:00";
    dir.Write("sys.bib", SystemFile({"DATA2026/", "ttyS0,9600", "", "", "26301", "", "K01"}));
    WriteTransfer(dir, {next}, "DATA2026/", "301");
    const ProcessResult run =
        RunProcess({PELERIN_BINARY, "sys", "P"}, FakedIn(dir, "2026-12-21 13:00:00"));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(dir.Read("DATA2026/YEARS.DAT"), CrLf({"[K0126000.dat]", "2025 1-252"}));
    size_t rows = 0;
    for (const auto& [directory, line, time] : SqliteRows(dir / "sys.sqlite", dir.Path())) {
        // An unknown line gets an empty date from the subscript and so fails the comparison.
        EXPECT_EQ(time, dated[line]) << line;
        ++rows;
    }
    // The 8760 lines of the old transfer and the one new line.
    EXPECT_EQ(rows, 8761u);
}

std::vector<ClockCase> Cases() {
    // The log's texts are matched in UTF-8, where the letter takes two bytes; those of the remarks
    // page are written with the single byte E5.
    const std::string ahead = "Uret g\xC3\xA5r foran ved K01 : ";
    const std::string back = "Uret er stillet tilbage ved K01 : ";
    const std::string jumped = "Uret er sprunget frem ved K01 : ";
    const std::string gave_way = "Fejldaterede linjer viger ved K01 : ";
    // In the case three days ahead, the 48 false lines run from 21-05 12:00 to 23-05 11:00. The
    // next transfer's 120 lines, 20-05 12:00 to 25-05 11:00, cover the same moments, so all 48
    // give way.
    return {
        {"a logger not read for 13 months, filed in the first run of the new year",
         "DATA2026/",
         {{"2027-06-15 12:00:00",
           "27001",
           {{{2026, 5, 10, 0, 0, 0}, 9636}},
           true,
           {},
           {},
           {},
           {}}}},
        {"a year's lines processed on 21 December",
         "DATA2026/",
         {{"2026-12-21 12:00:00", "26300", {{{2025, 12, 21, 12, 0, 0}, 8760}}}}},
        {"a logger not read for exactly a year",
         "DATA2026/",
         {{"2027-01-05 12:00:00", "27001", {{{2026, 1, 5, 12, 0, 0}, 8760}}, true}}},
        {"a reset to 1 January in June, then the clock set right",
         "DATA2027/",
         {{"2027-06-10 12:00:00", "27100", {{{2027, 6, 1, 0, 0, 0}, 228}}},
          {"2027-06-15 12:00:00",
           "27101",
           {{{2027, 6, 10, 12, 0, 0}, 108}, {{2027, 1, 1, 0, 0, 0}, 12, false}},
           false,
           {back + "01-01-2027 efter 14-06-2027 23:00:00 - tjek loggerens ur"},
           {"the logger's clock was set back: K01 sent 01-01-2027 after 14-06-2027 23:00:00"},
           {"Uret er stillet tilbage : 01-01-2027 efter 14-06-2027 23:00:00", "Koks i data"},
           {},
           0,
           true},
          {"2027-06-20 12:00:00", "27102", {{{2027, 6, 15, 12, 0, 0}, 120}}}}},
        {"a reset in April to 15 March: April stays in the archive",
         "DATA2027/",
         {{"2027-04-01 02:00:00", "27100", {{{2027, 3, 25, 0, 0, 0}, 170}}},
          {"2027-04-10 12:00:00", "27101", {{{2027, 4, 1, 2, 0, 0}, 226}}},
          {"2027-04-12 12:00:00",
           "27102",
           {{{2027, 4, 10, 12, 0, 0}, 46}, {{2027, 3, 15, 0, 0, 0}, 29, false}},
           false,
           {back + "15-03-2027 efter 12-04-2027 09:00:00"},
           {"the logger's clock was set back"},
           {"Uret er stillet tilbage : 15-03-2027"},
           {"DATA2027/K012704m.dat"},
           0,
           true}}},
        {"a clock three days ahead, set right, until May moves out",
         "DATA2027/",
         {{"2027-05-20 12:00:00",
           "27100",
           {{{2027, 5, 15, 0, 0, 0}, 84}, {{2027, 5, 21, 12, 0, 0}, 48, false}},
           false,
           {ahead + "23-05-2027 11:00:00",
            jumped + "21-05-2027 12:00:00 efter 18-05-2027 11:00:00"},
           {"the logger's clock runs ahead: K01 sent lines up to 23-05-2027 11:00:00",
            "the logger's clock jumped forward"},
           {"Uret g\xE5r foran : 23-05-2027 11:00:00", "Uret er sprunget frem"},
           {},
           0,
           true},
          {"2027-05-25 12:00:00",
           "27101",
           {{{2027, 5, 20, 12, 0, 0}, 120}},
           false,
           {gave_way + "48 linjer 21-05-2027 12:00:00 - 23-05-2027 11:00:00"},
           {"48 lines of K01 filed under a clock fault"},
           {"Fejldaterede linjer viger"},
           {},
           48},
          {"2027-06-02 12:00:00", "27102", {{{2027, 5, 25, 12, 0, 0}, 192}}}}},
        {"a clock a month ahead, set right, until May moves out",
         "DATA2027/",
         {{"2027-05-10 12:00:00",
           "27100",
           {{{2027, 5, 5, 0, 0, 0}, 108}, {{2027, 6, 9, 12, 0, 0}, 24, false}},
           false,
           {ahead + "10-06-2027 11:00:00", jumped + "09-06-2027 12:00:00"},
           {"the logger's clock runs ahead"},
           {},
           {},
           0,
           true},
          {"2027-05-12 12:00:00",
           "27101",
           {{{2027, 5, 10, 12, 0, 0}, 48}},
           false,
           {gave_way + "24 linjer 09-06-2027 12:00:00 - 10-06-2027 11:00:00"},
           {"24 lines of K01 filed under a clock fault"},
           {},
           {},
           24},
          {"2027-06-02 12:00:00", "27102", {{{2027, 5, 12, 12, 0, 0}, 504}}}}},
        {"a clock some six months ahead, set right, until June moves out",
         "DATA2027/",
         {{"2027-06-10 12:00:00",
           "27100",
           {{{2027, 6, 5, 0, 0, 0}, 130}, {{2027, 11, 25, 10, 0, 0}, 2, false}},
           false,
           {ahead + "25-11-2027 11:00:00"},
           {"the logger's clock runs ahead"},
           {},
           {},
           0,
           true},
          {"2027-06-12 12:00:00",
           "27101",
           {{{2027, 6, 10, 12, 0, 0}, 48}},
           false,
           {gave_way + "2 linjer 25-11-2027 10:00:00 - 25-11-2027 11:00:00"},
           {},
           {},
           {},
           2},
          {"2027-07-02 12:00:00",
           "27102",
           {{{2027, 6, 12, 12, 0, 0}, 480}},
           false,
           {},
           {},
           {},
           {"DATA2027/K012711m.dat"}}}},
        {"a logger on local time beside a machine on UTC across the turn of the year",
         "DATA2026/",
         {{"2026-12-31 23:30:00", "26360", {{{2026, 12, 30, 1, 0, 0}, 48}}},
          {"2027-01-01 05:50:00", "27001", {{{2027, 1, 1, 1, 0, 0}, 6}}, true}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Loggers, ClockFaults, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ClockCase>& param) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the legend cannot serve. The number is the place in
                             // Cases(): a case put in the middle renames those after it.
                             return "Case" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace pelerin
