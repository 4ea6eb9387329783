/*
 * Builds a system's chart page as one string of HTML, and puts the chart library's files beside
 * it. The page has a table with a row per station, then a section per station, and last the
 * scripts. While the sections are written, the readings are gathered in a separate string, which
 * becomes the array `stationer` that the drawing script reads. The element ids, the layout of that
 * array and the fields of `pelerinSide` are agreements between the C++ code and the JavaScript
 * constants here, so a change to one side needs the same change to the other.
 */
#include "report/ChartPage.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "report/HtmlText.h"
#include "report/RunHistory.h"

namespace pelerin {

// The page head loads these two by the same names from the page's own directory, so a name changed
// here must change there too.
const char* const kChartLibraryFiles[2] = {"dygraph.min.js", "dygraph.min.css"};

namespace {

// The page is UTF-8, so its Danish letters stand in this source as they are.
const char kHead[] = R"(<!DOCTYPE html>
<html lang="da">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="stylesheet" href="dygraph.min.css">
<style>
body { font-family: sans-serif; margin: 1em 2em; color: #222; }
h1, nav { text-align: center; }
.tabel { overflow-x: auto; }
table { border-collapse: collapse; margin: 1em auto; }
th, td { padding: .2em .8em; border-bottom: 1px solid #ddd; text-align: left; }
td.tal { text-align: right; }
.advarsel, .advarsel a { color: #c00; }
p, li { overflow-wrap: anywhere; }
section { border-top: 1px solid #ccc; margin-top: 1em; }
.graf { width: 100%; }
.vaerdi { width: 100%; height: 150px; }
.vaerdi:last-child { height: 210px; }
@media (max-width: 600px) {
  body { margin: .5em; }
  th, td { padding: .2em .4em; white-space: nowrap; }
}
</style>
<script src="dygraph.min.js"></script>
)";

// Draws the charts from the rows of `stationer`: [id, first time, values per row, rows as
// time after the first, then the values]. Each value gets a chart of its own, so each is drawn
// on a scale of its own range; the charts of a station share their span of time, which the
// range selector under the last one moves. Times are wall-clock seconds shown as UTC, so no
// zone or summer time moves them. A station is drawn as it comes near the window (and all of
// them before printing), so a page of many stations opens at once.
const char kScript[] = R"(var grafer = {};
(function () {
  "use strict";
  function to(n) { return (n < 10 ? "0" : "") + n; }
  function dag(d) { return to(d.getUTCDate()) + "-" + to(d.getUTCMonth() + 1); }
  function klokken(d) { return to(d.getUTCHours()) + ":" + to(d.getUTCMinutes()); }
  function akse(d, granularity) {
    var midnat = d.getUTCHours() === 0 && d.getUTCMinutes() === 0;
    return granularity >= Dygraph.Granularity.DAILY || midnat ? dag(d) : klokken(d);
  }
  function tid(ms) {
    var d = new Date(ms);
    return dag(d) + "-" + d.getUTCFullYear() + " " + klokken(d) + ":" + to(d.getUTCSeconds());
  }
  if (typeof Dygraph === "undefined") {
    var felter = document.querySelectorAll(".graf");
    for (var f = 0; f < felter.length; f++) {
      felter[f].textContent = "Graferne kræver dygraph.min.js og dygraph.min.css ved siden af siden";
    }
    return;
  }
  var venter = {};
  function tegn(id) {
    var st = venter[id];
    delete venter[id];
    var start = st[1], n = st[2], data = st[3];
    var sted = document.getElementById(id), vaerdier = [];
    for (var v = 1; v <= n; v++) {
      var rows = [], nogen = false;
      for (var k = 0; k < data.length; k += n + 1) {
        rows.push([(start + data[k]) * 1000, data[k + v]]);
        nogen = nogen || data[k + v] !== null;
      }
      if (nogen) { vaerdier.push([v, rows]); }
    }
    var charts = [], samler = false;
    // A span chosen on one chart of the station is the span of all of them.
    function samme(g, initial) {
      if (initial || samler) { return; }
      samler = true;
      var span = g.xAxisRange();
      for (var c = 0; c < charts.length; c++) {
        var r = charts[c].xAxisRange();
        if (charts[c] !== g && (r[0] !== span[0] || r[1] !== span[1])) {
          charts[c].updateOptions({ dateWindow: span });
        }
      }
      samler = false;
    }
    sted.style.minHeight = "";
    for (var i = 0; i < vaerdier.length; i++) {
      var sidst = i === vaerdier.length - 1;
      var felt = document.createElement("div");
      felt.className = "vaerdi";
      sted.appendChild(felt);
      charts.push(new Dygraph(felt, vaerdier[i][1], {
        labels: ["Tid", "Værdi " + vaerdier[i][0]],
        labelsUTC: true,
        showRangeSelector: sidst,
        connectSeparatedPoints: false,
        legend: "always",
        drawCallback: samme,
        axes: { x: { drawAxis: sidst, ticker: Dygraph.dateTicker, axisLabelFormatter: akse,
                     valueFormatter: tid } }
      }));
    }
    grafer[id] = charts;
  }
  for (var s = 0; s < stationer.length; s++) {
    venter[stationer[s][0]] = stationer[s];
    // Room for its charts before they are drawn, so the page does not jump as they come.
    document.getElementById(stationer[s][0]).style.minHeight = (stationer[s][2] * 150 + 60) + "px";
  }
  window.addEventListener("beforeprint", function () { for (var id in venter) { tegn(id); } });
  if (!("IntersectionObserver" in window)) {
    for (var alle in venter) { tegn(alle); }
    return;
  }
  var iagttager = new IntersectionObserver(function (entries) {
    for (var e = 0; e < entries.length; e++) {
      if (entries[e].isIntersecting && venter[entries[e].target.id]) {
        iagttager.unobserve(entries[e].target);
        tegn(entries[e].target.id);
      }
    }
  }, { rootMargin: "200px 0px" });
  for (var i = 0; i < stationer.length; i++) {
    iagttager.observe(document.getElementById(stationer[i][0]));
  }
})();
)";

// Tells of the runs after the page's own from the sidecar `pelerinRuns`, where it loaded, and
// marks the page stale when it is seen more than two usual intervals after the latest run
// that either it or the sidecar knows of.
const char kWatchScript[] = R"((function () {
  "use strict";
  var runs = typeof pelerinRuns === "object" && pelerinRuns && pelerinRuns.runs ? pelerinRuns : null;
  function vis(id) { var e = document.getElementById(id); e.hidden = false; return e; }
  var seneste = { written: pelerinSide.written, text: pelerinSide.writtenText };
  var interval = { seconds: pelerinSide.interval, text: pelerinSide.intervalText };
  if (runs) {
    if (runs.written > seneste.written) { seneste = { written: runs.written, text: runs.writtenText }; }
    if (runs.interval > 0) { interval = { seconds: runs.interval, text: runs.intervalText }; }
    var senere = runs.runs.filter(function (r) { return r.started > pelerinSide.started; });
    var fejlede = senere.filter(function (r) { return !r.completed; });
    if (senere.length > 0) {
      var boks = vis("korsler");
      boks.firstChild.textContent = senere.length + (senere.length === 1 ? " kørsel" : " kørsler") +
        " siden denne side: " + (fejlede.length === 0 ? "ingen fejlede" : fejlede.length + " fejlede") +
        ". Seneste kørsel: " + senere[0].time + ".";
      if (fejlede.length > 0) { boks.className = "advarsel"; }
      var liste = boks.lastChild;
      fejlede.forEach(function (r) {
        var punkt = document.createElement("li");
        punkt.textContent = r.time + " fejlede med status " + r.status + ": " + r.line;
        liste.appendChild(punkt);
      });
    }
  }
  if (interval.seconds > 0 && Date.now() / 1000 - seneste.written > 2 * interval.seconds) {
    vis("foraeldet").textContent = "Siden er forældet: ingen kørsel siden " + seneste.text +
      ", og kørslerne kommer normalt hver " + interval.text + ".";
  }
})();
)";

// Writes a reading as a JavaScript number. NaN becomes null, which the drawing script takes as no
// value: it breaks the line there, and a column with nothing but nulls gets no chart.
void AppendNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "null";
        return;
    }
    // to_chars gives the shortest text that reads back as the same double, at most 24 characters,
    // with a point for the decimals whatever the locale. It writes no terminating zero, hence the
    // append up to `end`.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

void AppendInteger(std::string& out, int64_t value) {
    // The longest int64_t takes 20 characters with its sign.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// Text that ReadIsoTime refuses comes back unchanged. The table calls this only for stations whose
// last time StateOf has already parsed.
std::string DateTimeText(const std::string& iso) {
    DateTime t;
    return ReadIsoTime(iso, t) ? FormatDateTime(t) : iso;
}

// The highest value column that any row fills, counted from 1.
int ValueColumns(const std::vector<ChartRow>& rows) {
    int columns = 0;
    for (const ChartRow& row : rows) {
        // Looks from the top column down to the highest one found so far, so a later row is
        // searched only where it could raise the result. After a row that fills columns 1 and 3,
        // the next is checked from 8 down to 4. No rows, or only NaN, gives 0.
        for (int i = kChartValues; i > columns; --i) {
            if (!std::isnan(row.values[i - 1])) {
                columns = i;
                break;
            }
        }
    }
    return columns;
}

// A station's entry of `stationer`. A spacing of more than twice the usual one gets a row
// without values between its ends, which the chart draws as a gap.
void AppendStationData(std::string& out, const std::string& id, const ChartStation& station) {
    const std::vector<ChartRow>& rows = station.rows;
    const int columns = ValueColumns(rows);
    // The rows must not be empty, or front() is undefined. ChartPageHtml calls this only when
    // ValueColumns is above 0, which takes at least one row.
    const int64_t start = rows.front().time;
    // Stays 0 when UsualInterval finds too few spacings to judge by, and the test below then adds
    // no gaps.
    const int64_t gap_over = 2 * UsualInterval(rows);
    // With first time 1000, two columns and a second row 600 s later, the entry reads
    // ["graf0",1000,2,[0,1.5,null,600,1.6,2]]. The list is flat: the script steps through it by
    // columns + 1, so each row, gap rows included, must have exactly that many items.
    out += "[\"" + id + "\",";
    AppendInteger(out, start);
    out += ',';
    AppendInteger(out, columns);
    out += ",[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            out += ',';
            if (gap_over > 0 && rows[i].time - rows[i - 1].time > gap_over) {
                // The gap row stands midway. With a usual spacing of 600 and a start of 1000, rows
                // at 1600 and 3400 are 1800 apart, more than 1200, so a row of nulls goes in at
                // 2500 - 1000 = 1500.
                AppendInteger(out, (rows[i - 1].time + rows[i].time) / 2 - start);
                for (int c = 0; c < columns; ++c) {
                    out += ",null";
                }
                out += ",\n";
            }
        }
        // Offsets from the first time keep the numbers short; the script adds the start back
        // before it scales to milliseconds.
        AppendInteger(out, rows[i].time - start);
        for (int c = 0; c < columns; ++c) {
            out += ',';
            AppendNumber(out, rows[i].values[c]);
        }
    }
    out += "]]";
}

// What the page says of one station, worked out by StateOf alone.
struct StationState {
    bool has_data = false;
    int64_t last = 0;
    // Seconds from the last reading to the run, negative when the reading is dated later. It stays
    // 0 without data, so has_data must be checked before it is shown.
    int64_t age = 0;
    bool ahead = false;
    // What the last judgment of it found, in words; empty for nothing.
    std::string words;
    // Whether the station's table row is drawn in red.
    bool marked = false;
};

// Judges a station against the time of the run. It changes nothing, so the table and the sections
// can each call it with the same `now` and get the same answer.
StationState StateOf(const ChartStation& station, int64_t now, const ChartPageContent& page) {
    StationState state;
    DateTime last;
    state.has_data = ReadIsoTime(station.last_time, last);
    if (state.has_data) {
        state.last = WallSeconds(last);
        state.age = now - LineTime(last, page.logger_zone);
    }
    // Small differences between clocks are let through. With a margin of 300, an age of -300 is
    // not yet ahead, but -301 is.
    state.ahead = state.has_data && state.age < -page.ahead_margin;
    state.words = HealthWords(station.health, state.ahead);
    // An age of exactly 86400 s is not yet stale, 86401 is. `ahead` is not tested here: it can
    // mark the row only through the words that HealthWords returns for it.
    state.marked = !station.in_transfer || !state.has_data || state.age > kStaleAfterSeconds ||
                   !state.words.empty();
    return state;
}

// What the page's script knows of its own run: `pelerinSide`.
std::string SideScript(const ChartPageContent& page) {
    // The watch script reads these fields by name. An interval of 0 goes with an empty text and
    // turns off the warning of a stale page, unless the sidecar brings an interval of its own.
    return "var pelerinSide = {\"started\": " + std::to_string(page.run_started) +
           ", \"written\": " + std::to_string(page.run_ended) +
           ", \"writtenText\": " + ScriptString(RunTimeText(page.run_ended)) +
           ", \"interval\": " + std::to_string(page.usual_interval) + ", \"intervalText\": " +
           ScriptString(page.usual_interval > 0 ? AgeText(page.usual_interval) : "") + "};\n";
}

}  // namespace

// Returns the whole page and writes no file. The order of the parts matters most at the end, where
// each script uses elements or variables that must already exist.
std::string ChartPageHtml(const ChartPageContent& page) {
    // Escaped once here for use as text. LinkTo is given the plain system name instead, so that
    // nothing is escaped twice.
    const std::string name = HtmlTextOfName(page.system_name);
    const int64_t now = LocalSeconds(page.run_time);
    std::string out = kHead;
    out += "<title>Grafer for " + name + "</title>\n</head>\n<body>\n";
    // Stays hidden and empty until the watch script finds the page stale and fills it in.
    out += "<p id=\"foraeldet\" class=\"advarsel\" hidden></p>\n";
    out += "<h1>Grafer for " + name + "</h1>\n";
    out += "<nav>Kørsel : " + FormatDate(page.run_time) + "  " + FormatTime(page.run_time) +
           " | <a href=\"" + LinkTo(page.system_name + ".html") + "\">Rapport om " + name +
           "</a> | <a href=\"" + LinkTo(page.system_name + "rem.html") +
           "\">Bemærkninger til data fra " + name + "</a></nav>\n";
    // The watch script reaches the paragraph as firstChild and the list as lastChild, so no space
    // or line break may stand between these tags: it would become a text node and take their
    // place.
    out += "<div id=\"korsler\" hidden><p></p><ul></ul></div>\n";

    out +=
        "<div class=\"tabel\"><table>\n<tr><th>Station</th><th>Sidste data</th><th>Alder</th>"
        "<th>Linjer</th><th>Afviste</th><th>Bemærkninger</th><th>Tilstand</th></tr>\n";
    // Gathered over the rows, so that the note on negative ages is written once below the table,
    // and only when it applies.
    bool any_ahead = false;
    for (size_t i = 0; i < page.stations.size(); ++i) {
        const ChartStation& station = page.stations[i];
        const StationState state = StateOf(station, now, page);
        any_ahead = any_ahead || state.ahead;
        out += state.marked ? "<tr class=\"advarsel\">" : "<tr>";
        // The station's index ties the parts together: row 0 links to "#station0", the id of its
        // section, while "graf0" names both its chart's element and its entry in the data. Both
        // loops must therefore go through the stations in the same order.
        out += "<td><a href=\"#station" + std::to_string(i) + "\">" + HtmlText(station.code) +
               "</a></td><td>" + (state.has_data ? DateTimeText(station.last_time) : "") +
               "</td><td>" + (state.has_data ? AgeText(state.age) : "") +
               "</td><td class=\"tal\">" + std::to_string(station.run.filed) +
               "</td><td class=\"tal\">" + std::to_string(station.run.refused) +
               "</td><td class=\"tal\">" + std::to_string(station.run.remarks) + "</td><td>" +
               state.words + "</td></tr>\n";
    }
    out +=
        "</table></div>\n<p>Med rød : sidste data over et døgn gamle, ingen data "
        "fra denne målestation i denne overførsel, eller det der står under Tilstand.</p>\n";
    if (any_ahead) {
        out +=
            "<p class=\"advarsel\">Negativ alder : data dateret efter kørslen - tjek loggerens "
            "ur.</p>\n";
    }

    // Room for the rows: a time and up to eight values of some eight characters each.
    size_t rows = 0;
    for (const ChartStation& station : page.stations) {
        rows += station.rows.size();
    }
    std::string data;
    // Only an estimate: 1000 rows reserve 41024 bytes, and longer data simply makes the string
    // grow.
    data.reserve(rows * 40 + 1024);
    data += "var stationer = [\n";
    // Tells whether an entry has been written yet. The index will not do: if station 0 has no
    // chart, station 1 writes the first entry and must have no comma before it.
    bool first = true;
    for (size_t i = 0; i < page.stations.size(); ++i) {
        const ChartStation& station = page.stations[i];
        const StationState state = StateOf(station, now, page);
        const std::string id = "station" + std::to_string(i);
        out += "<section id=\"" + id + "\">\n<h2>" + HtmlText(station.code) + "</h2>\n";
        // Does not end the section: a station missing from this transfer still gets its chart if
        // it has earlier readings.
        if (!station.in_transfer) {
            out += "<p class=\"advarsel\">Ingen data fra denne målestation</p>\n";
        }
        // The element and the data entry are written together or not at all. The script looks up
        // an element for each entry as soon as it runs, and one without its element would stop it
        // before anything is drawn.
        if (state.has_data && ValueColumns(station.rows) > 0) {
            out += "<div class=\"graf\" id=\"graf" + std::to_string(i) + "\"></div>\n";
            if (!first) {
                data += ",\n";
            }
            first = false;
            AppendStationData(data, "graf" + std::to_string(i), station);
        } else {
            out += state.has_data ? "<p>Ingen værdier at vise</p>\n" : "<p>Ingen data endnu</p>\n";
        }
        out += "</section>\n";
    }
    // With no station to draw this closes an empty array, and the script's loops have nothing to
    // do.
    data += "];\n";
    out.reserve(out.size() + data.size() + sizeof kScript + sizeof kWatchScript + 512);
    out += "<script>\n";
    // The data comes before the script that reads it, and both come after the sections, because
    // the script looks up the chart elements at once rather than waiting for the page to load.
    out += data;
    out += kScript;
    out += SideScript(page);
    // The sidecar has a script element of its own, so the page still works when that file is
    // absent: `pelerinRuns` is then undefined, and the watch script goes by `pelerinSide` alone.
    // Without async or defer the browser runs these elements in order, so the sidecar has been
    // tried before the watch script looks for it.
    out += "</script>\n<script src=\"" + LinkTo(RunsScriptName(page.system_name)) +
           "\" charset=\"utf-8\"></script>\n<script>\n";
    out += kWatchScript;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

// Brings the library files in the page's directory up to date, one after the other. If the second
// fails, the first may already have been replaced.
void CopyChartLibrary(const std::string& library_dir, const std::string& page_dir) {
    for (const char* name : kChartLibraryFiles) {
        const std::string source = library_dir + "/" + name;
        std::string bytes;
        try {
            bytes = ReadWholeFile(source);
        } catch (const FileError& error) {
            // Only a missing file gets the advice on what to install; any other failure goes on to
            // the caller as it was.
            if (error.Code() != ENOENT) {
                throw;
            }
            // A build from source on a machine without the library: say what to install.
            throw FileError(ENOENT, "cannot read", source,
                            "no such file; install the chart library, Debian package "
                            "libjs-dygraphs");
        }
        const std::string target = page_dir + "/" + name;
        // The sizes are compared first, so the target is read only when they agree. A target that
        // already has the same bytes is not written again.
        if (FileSize(target) != static_cast<long long>(bytes.size()) ||
            ReadWholeFile(target) != bytes) {
            SaveFileAtomically(target, bytes);
        }
    }
}

}  // namespace pelerin
