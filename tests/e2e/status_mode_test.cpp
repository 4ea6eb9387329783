// pelerin --status: a monitoring check read from the station database at the check's own time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iterator>

#include "store/Database.h"
#include "store_support.h"
#include "support/Unprivileged.h"

namespace pelerin {
namespace {

// The ages expected below are counted from this noon: a last line of 11:50 is 600 s old, one of
// 03:00 is 32400 s or 9h.
const char kCheckTime[] = "2027-01-15 12:00:00";

// Unix seconds of a time of the machine's local clock, as the faked clock reads it.
int64_t LocalUnix(int year, int month, int day, int hour, int minute) {
    tm local{};
    // tm counts years from 1900 and months from 0, so 2027 becomes 127 and January 0. The seconds
    // stay 0 from the initialiser.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // A negative value lets mktime find out whether summer time holds; the 0 left by the
    // initialiser would claim that it does not.
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

// Opens no transaction of its own: the caller puts Begin and Commit around it, so that several
// stations go in together.
void AddStation(StationStore& store, const std::string& system, const std::string& station,
                const std::vector<std::string>& times) {
    const int64_t group = store.Group(system, "data/DATA2027", station);
    std::vector<std::string> lines;
    // With the room reserved, push_back never moves the strings already in the list, so a row.line
    // that merely views its string would stay valid until AddLines is done. Keep the reserve, and
    // keep lines alive as long as rows.
    lines.reserve(times.size());
    std::vector<LineRow> rows;
    for (const std::string& time : times) {
        lines.push_back(station + " " + time);
        LineRow row;
        row.line = lines.back();
        // std::copy checks no length, so a time must fit row.time; the callers pass the 19
        // characters of "2027-01-15 11:40:00".
        std::copy(time.begin(), time.end(), row.time.begin());
        row.timed = true;
        rows.push_back(row);
    }
    store.AddLines(group, rows);
}

// NAME.bib with NAME.sqlite beside it: K01 reports every ten minutes up to 11:50, K02 fell
// silent at 03:00, K03 has a flat value, judged by `settings`; a run every hour by its schedule,
// the last ended 11:55.
void MakeSystem(const TempDir& dir, const std::string& name = "sys",
                const HealthSettings& settings = {}) {
    dir.Write(name + ".bib", SystemFile({"data/", "ttyS0,9600", "", "", "27015", "", "*"}));
    const std::unique_ptr<StationStore> store =
        OpenDatabase({DatabaseChoice::Engine::kSqlite, dir / (name + ".sqlite")}, name);
    store->Begin(name);
    AddStation(*store, name, "K01", {"2027-01-15 11:40:00", "2027-01-15 11:50:00"});
    AddStation(*store, name, "K02", {"2027-01-15 02:50:00", "2027-01-15 03:00:00"});
    AddStation(*store, name, "K03", {"2027-01-15 11:50:00"});
    store->Commit();
    // The lines added above carry no measured values, so the flat value comes from this saved
    // judgement alone and shows up as "K03 value 2 flat".
    StationHealth flat;
    flat.station = "K03";
    flat.flat_values = {2};
    // The settings are saved with the judgement, which is how a later check can learn the silent
    // limit of the last run without having it in its own environment.
    store->SaveHealth(name, "2027-01-15 11:55:00", {flat}, settings);
    // Twelve runs start at 00:54 to 11:54 and take 60 s each. The last ends at 11:55, 300 s before
    // the check. The period of 3600 s leads to the expected run limits of 7200 and 14400, twice
    // and four times the period.
    for (int hour = 0; hour < 12; ++hour) {
        RunRecord run;
        run.system = name;
        run.started = LocalUnix(2027, 1, 15, hour, 54);
        run.ended = run.started + 60;
        run.period_seconds = 3600;
        store->Begin(name);
        store->AddRun(run);
        store->Commit();
    }
}

TEST(StatusMode, JudgesTheDatabaseAtItsOwnTimeAndSaysWhyItCannot) {
    TempDir dir;
    MakeSystem(dir);
    HealthSettings four_hours;
    // 4 x 3600 = 14400, the warning limit that the checks of "four" show where the default gives
    // 21600.
    four_hours.silent_after = 4 * 3600;
    MakeSystem(dir, "four", four_hours);
    dir.Write("nodb.bib", SystemFile({"data/", "ttyS0,9600", "", "", "27015", "", "*"}));
    std::filesystem::create_directory(dir / "old");
    // Kept in a directory of its own, since this database also belongs to a system called sys and
    // would collide with the one made above.
    std::filesystem::copy(kVersionOne, dir / "old");
    dir.Write("empty.bib", SystemFile({"data/", "ttyS0,9600", "", "", "27015", "", "*"}));
    // The returned store is dropped at once; what stays is a database file without any station,
    // unlike nodb, which has no file.
    OpenDatabase({DatabaseChoice::Engine::kSqlite, dir / "empty.sqlite"}, "empty");
    // The silent limit is taken from --warning first, then from the check's PELERIN_SILENT_AFTER,
    // then from what the last run saved. With --warning=10h, K02 at 9h is no longer named, but the
    // flat K03 still makes it a warning. With --critical 8h the same 9h is past 28800 s and the
    // status is 2. A day later K01 is 24h10m old and reads "1d", as minutes are dropped, while K02
    // at 33h reads "1d9h". Whatever keeps the check from judging ends in status 3.
    const struct {
        const char* legend;
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        const char* time;
        int status;
        const char* first_line;  // how standard output begins
    } cases[] = {
        {"the defaults: K02 silent for 9h, K03 flat",
         {"--status", "sys"},
         {},
         kCheckTime,
         1,
         "PELERIN WARNING - sys: K02 silent for 9h; K03 value 2 flat; last completed run 5m "
         "ago | 'K01_age'=600s;21600;86400;; 'K02_age'=32400s;21600;86400;; "
         "'K03_age'=600s;21600;86400;; 'last_completed_run_age'=300s;7200;14400;; "
         "'stations'=3;;;0; 'silent'=1;;;0;\n"
         "K01: last line 2027-01-15 11:50:00, 10m ago\n"},
        {"the silent limit its last run judged by, which the check's environment does not know",
         {"--status", "four"},
         {},
         kCheckTime,
         1,
         "PELERIN WARNING - four: K02 silent for 9h; K03 value 2 flat; last completed run 5m "
         "ago | 'K01_age'=600s;14400;86400;;"},
        {"the check's own PELERIN_SILENT_AFTER, then --critical",
         {"--status", "sys", "--critical", "8h"},
         {"PELERIN_SILENT_AFTER=4h"},
         kCheckTime,
         2,
         "PELERIN CRITICAL - sys: K02 silent for 9h; K03 value 2 flat; last completed run 5m "
         "ago | 'K01_age'=600s;14400;28800;;"},
        {"--warning before the check's setting and the run's",
         {"--status", "four", "--warning=10h"},
         {"PELERIN_SILENT_AFTER=4h"},
         kCheckTime,
         1,
         "PELERIN WARNING - four: K03 value 2 flat; last completed run 5m ago |"},
        {"a day later: everything silent and the runs stopped",
         {"--status", "sys"},
         {},
         "2027-01-16 12:00:00",
         2,
         "PELERIN CRITICAL - sys: K01 silent for 1d; K02 silent for 1d9h; K03 silent for "
         "1d, value 2 flat; last completed run 1d ago, runs come every 1h |"},
        {"a setting that is no duration",
         {"--status", "sys"},
         {"PELERIN_SILENT_AFTER=six hours"},
         kCheckTime,
         3,
         "PELERIN UNKNOWN - sys: PELERIN_SILENT_AFTER=six hours is no duration such as 6h\n"},
        {"a warning past the critical",
         {"--status", "sys", "--warning", "2d", "--critical", "1d"},
         {},
         kCheckTime,
         3,
         "PELERIN UNKNOWN - sys: the warning age 2d is longer than the critical age 1d\n"},
        {"an option that is no duration",
         {"--status", "sys", "--critical", "1.5d"},
         {},
         kCheckTime,
         3,
         "PELERIN UNKNOWN - --warning and --critical take a duration"},
        {"no system file",
         {"--status", "gone"},
         {},
         kCheckTime,
         3,
         "PELERIN UNKNOWN - gone: no system file gone.bib\n"},
        {"no database",
         {"--status", "nodb"},
         {},
         kCheckTime,
         3,
         "PELERIN UNKNOWN - nodb: no station database nodb.sqlite\n"},
        {"the database turned off",
         {"--database", "none", "--status", "sys"},
         {},
         kCheckTime,
         3,
         "PELERIN UNKNOWN - sys: --status reads the station database, and --database is none\n"},
        {"a database of an older schema",
         {"--status", "old/sys"},
         {},
         kCheckTime,
         3,
         "PELERIN UNKNOWN - sys: SQLite database old/sys.sqlite has schema 1, older than"},
        {"a database without stations",
         {"--status", "empty"},
         {},
         kCheckTime,
         3,
         "PELERIN UNKNOWN - empty: the station database empty.sqlite holds no station of "
         "empty\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        ProcessOptions options = FakedIn(dir, c.time);
        // Added to the environment and not put in its place, because FakedIn's entries set the
        // clock that the case depends on.
        options.environment.insert(options.environment.end(), c.environment.begin(),
                                   c.environment.end());
        std::vector<std::string> argv = {PELERIN_BINARY};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult result = RunProcess(argv, options);
        EXPECT_EQ(result.exit_code, c.status) << result.out << result.err;
        // rfind from position 0 can match only at the start, so this asks whether the output
        // begins with the text. Where the text ends in a newline the whole line is fixed;
        // elsewhere the rest is left open.
        EXPECT_EQ(result.out.rfind(c.first_line, 0), 0u) << result.out;
    }
}

TEST(StatusMode, ReadsACopyThatItMayNotWriteInADirectoryItMayNotWrite) {
    TempDir dir;
    MakeSystem(dir);
    // Both files have to be in the copy before its directory loses its write permission. The outer
    // directory is opened instead, so that the other user can get through it to the copy.
    std::filesystem::create_directory(dir / "copy");
    std::filesystem::copy_file(dir / "sys.bib", dir / "copy/sys.bib");
    // Only the database file itself is copied, so any log or shared-memory file found later was
    // made by the check.
    std::filesystem::copy_file(dir / "sys.sqlite", dir / "copy/sys.sqlite");
    ::chmod((dir / "copy/sys.sqlite").c_str(), 0444);
    ::chmod((dir / "copy").c_str(), 0555);
    ::chmod(dir.Path().c_str(), 0777);
    ProcessOptions options = FakedIn(dir, kCheckTime);
    // Permission bits do not hold root back, so a check run as root would prove nothing about a
    // read-only copy.
    options.as_nobody = true;
    const ProcessResult result = RunProcess({PELERIN_BINARY, "--status", "copy/sys"}, options);
    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    EXPECT_EQ(result.out.rfind("PELERIN WARNING - sys: K02 silent for 9h;", 0), 0u) << result.out;
    // Nothing written beside it: no log, no shared-memory file.
    const auto files = std::distance(std::filesystem::directory_iterator(dir / "copy"),
                                     std::filesystem::directory_iterator());
    // The two are sys.bib and sys.sqlite.
    EXPECT_EQ(files, 2);
}

}  // namespace
}  // namespace pelerin
