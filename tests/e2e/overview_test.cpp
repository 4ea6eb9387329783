// pelerin --overview: every system and station of one database on one page, with a link to
// each system's chart page found below the overview's directory.
#include <gtest/gtest.h>

#include <regex>

#include "browser_support.h"
#include "report/OverviewPage.h"
#include "report/RunHistory.h"
#include "store/Database.h"
#include "store_support.h"
#include "support/Postgres.h"

namespace pelerin {
namespace {

// Process-only runs of `system` in `dir`, one per year directory, into `database`.
void FileYears(const std::string& dir, const std::string& system, const std::string& database,
               const std::vector<std::pair<std::string, std::vector<Rec>>>& years) {
    // The years are filed in the order given, with a run for each. The system file is written anew
    // every time, so that it names the directory of that year.
    for (const auto& [data_dir, records] : years) {
        // The last three digits must match PakData.123 below, since a process-only run reads the
        // file of the stored number. The first two give the year, 25 for DATA2025/ and 26 for any
        // other directory.
        const std::string number = data_dir == "DATA2025/" ? "25123" : "26123";
        std::filesystem::create_directories(dir + "/" + data_dir + "pakdata");
        std::filesystem::create_directories(dir + "/" + data_dir + "rawdata");
        // The stream is a temporary that closes at the end of its statement, so the file is
        // complete on disk before the program starts. The transfer below is written the same way.
        std::ofstream(dir + "/" + system + ".bib", std::ios::binary)
            << SystemFile({data_dir, "ttyS0,9600", "", "", number, "", "*"});
        std::ofstream(dir + "/" + data_dir + "pakdata/PakData.123", std::ios::binary)
            << encoder::EncodeScript(Script(records));
        ProcessOptions options;
        options.cwd = dir;
        const ProcessResult run =
            RunProcess({PELERIN_BINARY, "--database", database, system, "P"}, options);
        // A failed ASSERT leaves this function only: the remaining years are not run, but the
        // calling test goes on.
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
}

// Runs of the history dated after any run that a test makes: 01-01-2030 00:00:00 UTC.
constexpr int64_t kLater = 1893456000;

// A run of syd that took 30 seconds, for putting straight into the history without running the
// program.
RunRecord Watched(int64_t started, int status, const std::string& line) {
    RunRecord run;
    run.system = "syd";
    run.started = started;
    run.ended = started + 30;
    run.exit_status = status;
    run.last_line = line;
    return run;
}

// The page with every age, which the time of the overview decides, as "*".
std::string WithoutAges(const std::string& page) {
    // An age is known by the cell before it, which holds a date with or without a time. That cell
    // is kept as group 1, and group 2 is the optional time inside it, so the closing tag is group
    // 3. A cell with 14-03-2026 09:40:00 stays as it is and the one after it becomes a star.
    static const std::regex age("(<td>[0-9-]+( [0-9:]+)?</td><td>)[^<]*(</td>)");
    return std::regex_replace(page, age, "$1*$3");
}

// The whole check is made once for each database engine, with a fresh directory each time, and
// both must give the same page.
TEST(Overview, ListsEverySystemAndStationWithItsLastLineAndLinksTheChartPagesOnThisDisk) {
    PostgresServer server;
    std::vector<std::pair<const char*, std::string>> engines = {{"SQLite", ""}};
    // PostgreSQL joins in only where a server can be had. Otherwise the reason is printed and the
    // test goes on with SQLite, where GTEST_SKIP would have ended it altogether.
    if (server.WhyNot().empty()) {
        engines.push_back({"PostgreSQL", server.Url()});
    } else {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
    }
    // These four are the last lines of their stations within one directory. The one from 2025 for
    // K01 must not reach the page, because K01 has later lines in 2026; K02 has none there and
    // keeps its line from 2025.
    const Rec k01_2025 = R("K01", "0002", "01-12", "00:00", 5);
    const Rec k02 = R("K02", "0001", "01-12", "00:00", 3);
    const Rec k01 = R("K01", "0004", "01-02", "00:00", 7);
    const Rec k05 = R("K05", "0002", "14-03", "09:40", 9);
    for (auto& [legend, database] : engines) {
        SCOPED_TRACE(legend);
        TempDir root;
        // The SQLite file lies in the directory made just above, so its URL can be filled in only
        // now. The loop takes its entries by reference for this.
        if (database.empty()) {
            database = "sqlite:" + root / "net.sqlite";
        }
        // K01's last line lies in the later of its two year directories.
        FileYears(root / "net/a", "nord", database,
                  {{"DATA2025/", {R("K01", "0001", "30-11", "23:50", 4), k01_2025, k02}},
                   {"DATA2026/", {R("K01", "0003", "31-01", "23:50", 6), k01}}});
        FileYears(root / "b", "syd", database,
                  {{"data/", {R("K05", "0001", "14-03", "09:30", 8), k05}}});
        // With the chart page gone, syd must be listed without a link, while nord keeps its own.
        std::filesystem::remove(root / "b/sydgraf.html");
        // The watch of syd as its runs would leave it, dated after any run of the test: two
        // failed runs since a completed one, and K05 judged silent, flat in its first value and
        // with its logger's clock set back; nord's stations judged well.
        DatabaseChoice choice;
        ASSERT_TRUE(ReadDatabaseChoice(database, choice));
        {
            // The store lives only inside this block, so it is closed before the program opens the
            // same database.
            const std::unique_ptr<StationStore> store = OpenDatabase(choice, "");
            store->Begin("syd");
            // One completed run and then two failed ones, an hour apart. The page must count 2
            // failures since the completed run and list the newest first. The angle brackets in
            // the last message show whether the text is escaped.
            for (const RunRecord& run :
                 {Watched(kLater, 0, "filed"), Watched(kLater + 3600, 74, "disk full"),
                  Watched(kLater + 7200, 79, "no database <here>")}) {
                store->AddRun(run);
            }
            // Each finding set here must turn up in the state cell of K05: silent, flat in value
            // 1, clock set back.
            StationHealth judged;
            judged.station = "K05";
            judged.last_time = "2026-03-14 09:40:00";
            judged.silent = true;
            judged.flat_values = {1};
            judged.clock_jump = true;
            store->SaveHealth("syd", "2030-01-01 02:00:00", {judged}, HealthSettings{});
            store->Commit();
            // Each system's records go in between a Begin and a Commit of its own. The empty list
            // leaves nord without findings, so its state cells are expected empty.
            store->Begin("nord");
            store->SaveHealth("nord", "2030-01-01 02:00:00", {}, HealthSettings{});
            store->Commit();
        }

        // The links are relative to the directory of the page, here the root, hence
        // net/a/nordgraf.html further down.
        const ProcessResult run =
            RunPelerin(root, {"--database", database, "--overview", "oversigt.html"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string page = WithoutAges(root.Read("oversigt.html"));
        const std::string head =
            "<div class=\"tabel\"><table>\n<tr><th>Station</th><th>Sidste data</th>"
            "<th>Alder</th><th>Tilstand</th><th>Sidste linje</th></tr>\n";
        // Builds the expected row of a station; its name is the first three characters of its last
        // line. A line from midnight is shown with the date alone, as for K01 and K02, while K05
        // shows 09:40:00 too.
        const auto row = [](const char* time, const Rec& last, const char* state) {
            return "<tr class=\"advarsel\"><td>" + last.line.substr(0, 3) + "</td><td>" + time +
                   "</td><td>*</td><td>" + state + "</td><td class=\"linje\">" + last.line +
                   "</td></tr>\n";
        };
        // What the runs of nord stored besides their lines is theirs to say.
        const size_t nord_rows = page.find(head, page.find("<h2>nord</h2>"));
        EXPECT_NE(page.find("<h2>nord</h2>\n<p><a href=\"net/a/nordgraf.html\">Grafer for "
                            "nord</a></p>\n"),
                  std::string::npos)
            << page;
        // This has to be an ASSERT: substr throws when it is given npos as its start.
        ASSERT_NE(nord_rows, std::string::npos) << page;
        // The text is cut from the table head to the heading of syd and compared whole, so an
        // extra row, such as a second one for K01 from 2025, would fail it.
        EXPECT_EQ(
            page.substr(nord_rows, page.find("<h2>syd</h2>") - nord_rows),
            head + row("01-02-2026", k01, "") + row("01-12-2025", k02, "") + "</table></div>\n");
        EXPECT_NE(page.find("<h2>syd</h2>\n<p>Grafsiden ligger ikke på denne maskine</p>\n"
                            "<p class=\"advarsel\">Seneste kørsel : " +
                            RunTimeText(kLater + 7200) +
                            " fejlede med status 79: no database &lt;here&gt;</p>\n"
                            "<p class=\"advarsel\">2 fejlede kørsler siden seneste fuldførte, " +
                            RunTimeText(kLater) + ":</p>\n<ul class=\"advarsel\">\n<li>" +
                            RunTimeText(kLater + 7200) +
                            " fejlede med status 79: no database &lt;here&gt;</li>\n<li>" +
                            RunTimeText(kLater + 3600) +
                            " fejlede med status 74: disk full</li>\n</ul>\n" + head +
                            row("14-03-2026 09:40:00", k05,
                                "tavs; flad: værdi 1; loggerens ur er stillet om") +
                            "</table></div>\n"),
                  std::string::npos)
            << page;
    }
}

TEST(Overview, NeedsADatabaseNamed) {
    TempDir dir;
    // Naming no database and naming none are refused alike, before any page is written.
    for (const auto& options : std::vector<std::vector<std::string>>{
             {"--overview", "o.html"}, {"--database", "none", "--overview", "o.html"}}) {
        const ProcessResult run = RunPelerin(dir, options);
        EXPECT_EQ(run.exit_code, 64);
        EXPECT_EQ(run.err,
                  "pelerin: --overview needs a station database: --database URL or "
                  "PELERIN_DATABASE, and not none\n");
        EXPECT_FALSE(dir.Exists("o.html"));
    }
}

// The overview as --overview writes it, seen later in a browser: stale once the shortest
// usual interval of its systems has passed twice, and readable in a narrow window.
TEST(OverviewInABrowser, MarksItselfStaleByItsShortestIntervalAndFitsANarrowWindow) {
    // Four hours after kLater is 04:00 on 1 January 2030, the same moment that is passed to
    // OverviewPageHtml as a calendar time.
    const int64_t written = kLater + 4 * 3600;
    // The intervals differ, 6 hours and 1 hour, so that the limit shows which one was used: two
    // hours for syd, where nord alone would give twelve.
    std::vector<OverviewSystem> systems(2);
    systems[0].name = "nord";
    systems[0].usual_interval = 6 * 3600;
    systems[1].name = "syd";
    systems[1].usual_interval = 3600;
    // The 300 letters here and the 200 digits in the station's line have no space to break at.
    // Unless the page deals with them, they would push it wider than the narrow window.
    systems[1].runs = {Watched(kLater + 3600, 79, std::string(300, 'x')), Watched(kLater, 0, "")};
    systems[1].stations = {
        {"K05", "2029-12-31 23:50:00", "K05 0001 " + std::string(200, '9'), std::nullopt}};
    const std::string stale = "Siden er forældet: dannet " + RunTimeText(written) +
                              ", og kørslerne kommer normalt hver 1 t 00 min.";
    // The limit must be passed, not just reached: at exactly 2 * 3600 seconds the page still says
    // nothing, and a minute later it calls itself stale.
    const struct {
        const char* legend;
        int64_t now;
        std::vector<std::string> browser;
        std::vector<std::string> says;
    } cases[] = {
        {"seen two of syd's intervals after it was made", written + 2 * 3600, {}, {}},
        {"seen a minute later", written + 2 * 3600 + 60, {}, {stale}},
        {"a narrow window", written, {"--window-size=360,800"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        dir.Write("oversigt.html", OverviewPageHtml(systems, {2030, 1, 1, 4, 0, 0}, written));
        // The page asks the browser for the time, so Date.now is replaced. It counts milliseconds,
        // and the three zeros added to the text turn seconds into them: 1893477600 becomes
        // 1893477600000.
        const BrowserView view = ViewWithProbe(
            dir.Path(), "oversigt.html", "{}",
            "Date.now = function () { return " + std::to_string(c.now) + "000; };", c.browser);
        // Without a usable browser no row can be checked, so the whole test is skipped with the
        // reason.
        if (!view.why_not.empty()) {
            GTEST_SKIP() << view.why_not;
        }
        EXPECT_EQ(ProbeLines(view, "errors"), std::vector<std::string>{"0 "});
        EXPECT_EQ(ProbeLines(view, "says"), c.says);
        // Nothing may stick out sideways, in the narrow window or in the default one.
        EXPECT_EQ(ProbeLines(view, "overflow"), std::vector<std::string>{"0"});
    }
}

}  // namespace
}  // namespace pelerin
