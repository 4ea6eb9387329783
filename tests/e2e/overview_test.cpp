// pelerin --overview: every system and station of one database on one page, with a link to
// each system's chart page found below the overview's directory.
#include <gtest/gtest.h>

#include <regex>

#include "store_support.h"
#include "support/Postgres.h"

namespace pelerin {
namespace {

// Process-only runs of `system` in `dir`, one per year directory, into `database`.
void FileYears(const std::string& dir, const std::string& system, const std::string& database,
               const std::vector<std::pair<std::string, std::vector<Rec>>>& years) {
    for (const auto& [data_dir, records] : years) {
        const std::string number = data_dir == "DATA2025/" ? "25123" : "26123";
        std::filesystem::create_directories(dir + "/" + data_dir + "pakdata");
        std::filesystem::create_directories(dir + "/" + data_dir + "rawdata");
        std::ofstream(dir + "/" + system + ".bib", std::ios::binary)
            << SystemFile({data_dir, "ttyS0,9600", "", "", number, "", "*"});
        std::ofstream(dir + "/" + data_dir + "pakdata/PakData.123", std::ios::binary)
            << encoder::EncodeScript(Script(records));
        ProcessOptions options;
        options.cwd = dir;
        const ProcessResult run =
            RunProcess({PELERIN_BINARY, "--database", database, system, "P"}, options);
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
}

// The page with every age, which the time of the overview decides, as "*".
std::string WithoutAges(const std::string& page) {
    static const std::regex age("(<td>[0-9-]+( [0-9:]+)?</td><td>)[^<]*(</td>)");
    return std::regex_replace(page, age, "$1*$3");
}

TEST(Overview, ListsEverySystemAndStationWithItsLastLineAndLinksTheChartPagesOnThisDisk) {
    PostgresServer server;
    std::vector<std::pair<const char*, std::string>> engines = {{"SQLite", ""}};
    if (server.WhyNot().empty()) {
        engines.push_back({"PostgreSQL", server.Url()});
    } else {
        std::printf("[ skipped  ] PostgreSQL: %s\n", server.WhyNot().c_str());
    }
    const Rec k01_2025 = R("K01", "0002", "01-12", "00:00", 5);
    const Rec k02 = R("K02", "0001", "01-12", "00:00", 3);
    const Rec k01 = R("K01", "0004", "01-02", "00:00", 7);
    const Rec k05 = R("K05", "0002", "14-03", "09:40", 9);
    for (auto& [legend, database] : engines) {
        SCOPED_TRACE(legend);
        TempDir root;
        if (database.empty()) {
            database = "sqlite:" + root / "net.sqlite";
        }
        // K01's last line lies in the later of its two year directories.
        FileYears(root / "net/a", "nord", database,
                  {{"DATA2025/", {R("K01", "0001", "30-11", "23:50", 4), k01_2025, k02}},
                   {"DATA2026/", {R("K01", "0003", "31-01", "23:50", 6), k01}}});
        FileYears(root / "b", "syd", database,
                  {{"data/", {R("K05", "0001", "14-03", "09:30", 8), k05}}});
        std::filesystem::remove(root / "b/sydgraf.html");

        const ProcessResult run =
            RunPelerin(root, {"--database", database, "--overview", "oversigt.html"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string page = WithoutAges(root.Read("oversigt.html"));
        const std::string head =
            "<table>\n<tr><th>Station</th><th>Sidste data</th><th>Alder</th>"
            "<th>Sidste linje</th></tr>\n";
        const auto row = [](const char* time, const Rec& last) {
            return "<tr class=\"advarsel\"><td>" + last.line.substr(0, 3) + "</td><td>" + time +
                   "</td><td>*</td><td class=\"linje\">" + last.line + "</td></tr>\n";
        };
        EXPECT_NE(page.find("<h2>nord</h2>\n<p><a href=\"net/a/nordgraf.html\">Grafer for "
                            "nord</a></p>\n" +
                            head + row("01-02-2026", k01) + row("01-12-2025", k02) +
                            "</table>\n<h2>syd</h2>\n<p>Grafsiden ligger ikke på denne "
                            "maskine</p>\n" +
                            head + row("14-03-2026 09:40:00", k05) + "</table>\n"),
                  std::string::npos)
            << page;
    }
}

TEST(Overview, NeedsADatabaseNamed) {
    TempDir dir;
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

}  // namespace
}  // namespace pelerin
