/*
 * Builds the overview as one string: the fixed head, a section for each system with its chart
 * link, runs and table of stations, and at the end a script. The ages and red marks are settled
 * while the page is built, at `written`, and do not move afterwards. The script is the part that
 * looks at the reader's clock: it takes the time and interval from pelerinSide and may unhide the
 * warning that kHead holds at the top.
 */
#include "report/OverviewPage.h"

#include <vector>

#include "platform/FileSystem.h"
#include "report/ChartData.h"
#include "report/HtmlText.h"
#include "report/RunHistory.h"

namespace pelerin {

namespace {

// The page is UTF-8, so its Danish letters stand in this source as they are.
const char kHead[] = R"(<!DOCTYPE html>
<html lang="da">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Oversigt over målesystemer</title>
<style>
body { font-family: sans-serif; margin: 1em 2em; color: #222; }
h1, nav { text-align: center; }
table { border-collapse: collapse; margin: .5em 0 1.5em; }
th, td { padding: .2em .8em; border-bottom: 1px solid #ddd; text-align: left; }
td.linje { font-family: monospace; white-space: pre; }
.tabel { overflow-x: auto; }
p, li { overflow-wrap: anywhere; }
.advarsel { color: #c00; }
@media (max-width: 600px) {
  body { margin: .5em; }
  th, td { padding: .2em .4em; white-space: nowrap; }
}
</style>
</head>
<body>
<p id="foraeldet" class="advarsel" hidden></p>
<h1>Oversigt over målesystemer</h1>
)";

// Needs pelerinSide declared before it and the paragraph "foraeldet" of kHead above it, since it
// runs once, as the page loads. With an interval of 3600 the warning shows from more than 7200
// seconds after `written`; an interval of 0 keeps it hidden.
const char kStaleScript[] = R"((function () {
  "use strict";
  if (pelerinSide.interval > 0 && Date.now() / 1000 - pelerinSide.written > 2 * pelerinSide.interval) {
    var p = document.getElementById("foraeldet");
    p.textContent = "Siden er forældet: dannet " + pelerinSide.writtenText +
      ", og kørslerne kommer normalt hver " + pelerinSide.intervalText + ".";
    p.hidden = false;
  }
})();
)";

// A run's time and outcome: "14-03-2026 09:30:00 fejlede med status 79: ..."
std::string RunText(const RunRecord& run) {
    // The result is HTML with the run's last line already escaped, so callers insert it as it is;
    // escaping it again would show the references as text.
    std::string text = RunTimeText(run.started);
    if (RunCompleted(run.exit_status)) {
        return text + " fuldført";
    }
    return text + " fejlede med status " + std::to_string(run.exit_status) + ": " +
           HtmlTextOfUtf8(run.last_line);
}

// The last run, and the failed ones since the last completed one.
std::string RunsHtml(const std::vector<RunRecord>& runs) {
    if (runs.empty()) {
        return "";
    }
    const bool failed = !RunCompleted(runs.front().exit_status);
    std::string out = std::string(failed ? "<p class=\"advarsel\">" : "<p>") +
                      "Seneste kørsel : " + RunText(runs.front()) + "</p>\n";
    // The runs stand latest first, so this counts the failures at the front and ends as the index
    // of the latest completed run, or runs.size() when there is none. For failed, failed,
    // completed it is 2, and runs[2] gives the time named below.
    size_t since = 0;
    while (since < runs.size() && !RunCompleted(runs[since].exit_status)) {
        ++since;
    }
    // A single failure is told in full by the paragraph above; the list starts at two and then
    // repeats the latest run as its first item.
    if (since > 1) {
        out += "<p class=\"advarsel\">" + std::to_string(since) + " fejlede kørsler " +
               (since < runs.size() ? "siden seneste fuldførte, " + RunTimeText(runs[since].started)
                                    : "og ingen fuldført i historikken") +
               ":</p>\n<ul class=\"advarsel\">\n";
        for (size_t i = 0; i < since; ++i) {
            out += "<li>" + RunText(runs[i]) + "</li>\n";
        }
        out += "</ul>\n";
    }
    return out;
}

}  // namespace

// Drops the leading components both paths share, climbs one "../" for each one left of `from_dir`
// and appends the rest of `to`. The result is a plain path, not percent-encoded: LinkTo does that
// when the link is written into the page.
std::string RelativePath(const std::string& from_dir, const std::string& to) {
    const std::vector<std::string> from = PathComponents(from_dir);
    const std::vector<std::string> target = PathComponents(to);
    size_t common = 0;
    // `common + 1` keeps the last component of the target out of the comparison, so the link ends
    // in a name even when `to` equals `from_dir`: from a/b to a/b gives "../b".
    while (common < from.size() && common + 1 < target.size() && from[common] == target[common]) {
        ++common;
    }
    std::string path;
    for (size_t i = common; i < from.size(); ++i) {
        path += "../";
    }
    for (size_t i = common; i < target.size(); ++i) {
        path += target[i] + (i + 1 < target.size() ? "/" : "");
    }
    return path;
}

std::string OverviewPageHtml(const std::vector<OverviewSystem>& systems, const DateTime& now,
                             int64_t written) {
    std::string out = kHead;
    // The system that runs most often says how soon the page is out of date.
    int64_t interval = 0;
    for (const OverviewSystem& system : systems) {
        // An interval of 0 is unknown and must not win as the smallest: 0, 86400 and 3600 give
        // 3600. When none is known it stays 0, which silences the script.
        if (system.usual_interval > 0 && (interval == 0 || system.usual_interval < interval)) {
            interval = system.usual_interval;
        }
    }
    out += "<nav>Dannet : " + FormatDate(now) + "  " + FormatTime(now) +
           " | Med rød : sidste data over et døgn gamle</nav>\n";
    for (const OverviewSystem& system : systems) {
        // Escaped once for both uses as text below; the link takes its own encoding from LinkTo.
        const std::string name = HtmlTextOfName(system.name);
        out += "<h2>" + name + "</h2>\n";
        if (!system.chart_link.empty()) {
            out += "<p><a href=\"" + LinkTo(system.chart_link) + "\">Grafer for " + name +
                   "</a></p>\n";
        } else {
            out += "<p>Grafsiden ligger ikke på denne maskine</p>\n";
        }
        out += RunsHtml(system.runs);
        if (system.stations.empty()) {
            out += "<p>Ingen data endnu</p>\n";
            continue;
        }
        out +=
            "<div class=\"tabel\"><table>\n<tr><th>Station</th><th>Sidste data</th>"
            "<th>Alder</th><th>Tilstand</th><th>Sidste linje</th></tr>\n";
        for (const OverviewStation& station : system.stations) {
            DateTime last;
            const bool timed = ReadIsoTime(station.last_time, last);
            // The line's time is read in the zone of the logger's clock before it is set against
            // `written`. The 0 for a line without a readable time is never shown: `timed` blanks
            // both cells.
            const int64_t age = timed ? written - LineTime(last, system.logger_zone) : 0;
            const std::string words = HealthWords(station.health, false);
            // The whole || chain decides the colour: a row is red without a readable time, with a
            // last line older than kStaleAfterSeconds, or with any health words.
            out += !timed || age > kStaleAfterSeconds || !words.empty() ? "<tr class=\"advarsel\">"
                                                                        : "<tr>";
            out += "<td>" + HtmlText(station.code) + "</td><td>" +
                   (timed ? FormatDateTime(last) : "") + "</td><td>" + (timed ? AgeText(age) : "") +
                   "</td><td>" + words + "</td><td class=\"linje\">" +
                   HtmlTextOfUtf8(station.last_line) + "</td></tr>\n";
        }
        out += "</table></div>\n";
    }
    // The texts go through ScriptString, not the HTML escaping, because references are not decoded
    // inside a script element.
    out += "<script>\nvar pelerinSide = {\"written\": " + std::to_string(written) +
           ", \"writtenText\": " + ScriptString(RunTimeText(written)) +
           ", \"interval\": " + std::to_string(interval) +
           ", \"intervalText\": " + ScriptString(interval > 0 ? AgeText(interval) : "") + "};\n" +
           kStaleScript + "</script>\n";
    return out + "</body>\n</html>\n";
}

}  // namespace pelerin
