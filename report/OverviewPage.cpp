#include "report/OverviewPage.h"

#include <vector>

#include "platform/FileSystem.h"
#include "report/ChartData.h"
#include "report/HtmlText.h"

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
.advarsel { color: #c00; }
</style>
</head>
<body>
<h1>Oversigt over målesystemer</h1>
)";

}  // namespace

std::string RelativePath(const std::string& from_dir, const std::string& to) {
    const std::vector<std::string> from = PathComponents(from_dir);
    const std::vector<std::string> target = PathComponents(to);
    size_t common = 0;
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

std::string OverviewPageHtml(const std::vector<OverviewSystem>& systems, const DateTime& now) {
    std::string out = kHead;
    out += "<nav>Dannet : " + FormatDate(now) + "  " + FormatTime(now) +
           " | Med rød : sidste data over et døgn gamle</nav>\n";
    const int64_t now_seconds = WallSeconds(now);
    for (const OverviewSystem& system : systems) {
        const std::string name = HtmlText(system.name);
        out += "<h2>" + name + "</h2>\n";
        if (!system.chart_link.empty()) {
            out += "<p><a href=\"" + LinkTo(system.chart_link) + "\">Grafer for " + name +
                   "</a></p>\n";
        } else {
            out += "<p>Grafsiden ligger ikke på denne maskine</p>\n";
        }
        if (system.stations.empty()) {
            out += "<p>Ingen data endnu</p>\n";
            continue;
        }
        out +=
            "<table>\n<tr><th>Station</th><th>Sidste data</th><th>Alder</th>"
            "<th>Sidste linje</th></tr>\n";
        for (const OverviewStation& station : system.stations) {
            DateTime last;
            const bool timed = ReadIsoTime(station.last_time, last);
            const int64_t age = timed ? now_seconds - WallSeconds(last) : 0;
            out += !timed || age > kStaleAfterSeconds ? "<tr class=\"advarsel\">" : "<tr>";
            out += "<td>" + HtmlText(station.code) + "</td><td>" +
                   (timed ? FormatDateTime(last) : "") + "</td><td>" + (timed ? AgeText(age) : "") +
                   "</td><td class=\"linje\">" + HtmlTextOfUtf8(station.last_line) + "</td></tr>\n";
        }
        out += "</table>\n";
    }
    return out + "</body>\n</html>\n";
}

}  // namespace pelerin
