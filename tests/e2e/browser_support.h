// A page opened from disk in headless Chromium, with a probe that reports what the page drew:
// the JavaScript errors, each station's chart and the pixels of its series at given times.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/Process.h"
#include "support/TempDir.h"

namespace pelerin {

// Inserted first in the page's head, so it hears every error, a file that failed to load too,
// but the sidecar of the runs, which a page may be without.
const char kProbeHead[] = R"(<script>
var probeErrors = [], probeNoSidecar = false;
window.addEventListener("error", function (e) {
  var t = e.target;
  if (t && t !== window && /runs\.js$/.test(t.src || "")) { probeNoSidecar = true; return; }
  probeErrors.push(t && t !== window ? "cannot load " + (t.src || t.href) : String(e.message));
}, true);
(function () {
  var error = console.error;
  console.error = function () {
    probeErrors.push(Array.prototype.join.call(arguments, " "));
    error.apply(console, arguments);
  };
})();
</script>
)";

// Inserted last in the body: once the page has loaded and drawn every chart it has a place
// for (the window is tall enough to show them all; the page draws a chart as it comes into
// view), one line per finding into <pre id="probe">. A station's place holds a chart per value;
// its series pixels are those of the canvases the chart library draws the series on (their
// `hidden_`), whose colours no grid or axis line shares, and each chart's y range is a line.
// `probeColumns` names, per station code, times (ms) at whose column the series pixels are counted.
// Then what the page says of the runs and of its age where it shows it, and how far the page
// reaches beyond the window's width.
const char kProbeTail[] = R"(<script>
function probeReport(drawn, places) {
  var lines = ["errors " + probeErrors.length + " " + probeErrors.join(" | "),
               "drawn " + (drawn < places ? "short" : "all")];
  function rgb(colour) {
    var c = document.createElement("canvas").getContext("2d");
    c.fillStyle = colour;
    var h = c.fillStyle;
    return [parseInt(h.substr(1, 2), 16), parseInt(h.substr(3, 2), 16), parseInt(h.substr(5, 2), 16)];
  }
  // A copy of the canvas made for reading, so that reading it costs the page nothing.
  function snapshot(g) {
    var canvas = document.createElement("canvas");
    canvas.width = g.hidden_.width;
    canvas.height = g.hidden_.height;
    var context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(g.hidden_, 0, 0);
    return { context: context, width: canvas.width, height: canvas.height,
             scale: canvas.width / g.hidden_.getBoundingClientRect().width };
  }
  function seriesPixels(g, x0, x1) {
    var shot = g.probeShot || (g.probeShot = snapshot(g));
    var from = Math.max(0, Math.floor(x0 * shot.scale));
    var to = Math.min(shot.width, Math.ceil(x1 * shot.scale));
    if (to <= from) { return 0; }
    var data = shot.context.getImageData(from, 0, to - from, shot.height).data;
    var colours = g.getColors().map(rgb), n = 0;
    for (var i = 0; i < data.length; i += 4) {
      if (data[i + 3] < 64) { continue; }
      for (var c = 0; c < colours.length; c++) {
        if (Math.abs(data[i] - colours[c][0]) < 48 && Math.abs(data[i + 1] - colours[c][1]) < 48 &&
            Math.abs(data[i + 2] - colours[c][2]) < 48) { n++; break; }
      }
    }
    return n;
  }
  var sections = document.querySelectorAll("section");
  for (var s = 0; s < sections.length; s++) {
    var code = encodeURIComponent(sections[s].querySelector("h2").textContent);
    var div = sections[s].querySelector(".graf");
    var charts = div && typeof grafer !== "undefined" ? grafer[div.id] : undefined;
    if (!charts) { lines.push("station " + code + " no-chart"); continue; }
    var pixels = 0;
    for (var g = 0; g < charts.length; g++) { pixels += seriesPixels(charts[g], 0, 1e6); }
    lines.push("station " + code + " series-pixels " + pixels);
    for (var y = 0; y < charts.length; y++) {
      var range = charts[y].yAxisRange();
      lines.push("range " + code + " " + (y + 1) + " " + range[0] + " " + range[1]);
    }
    var columns = (typeof probeColumns !== "undefined" && probeColumns[code]) || [];
    for (var k = 0; k < columns.length; k++) {
      var n = 0;
      for (var c = 0; c < charts.length; c++) {
        var x = charts[c].toDomXCoord(columns[k]);
        n += seriesPixels(charts[c], x - 1, x + 2);
      }
      lines.push("column " + code + " " + columns[k] + " " + n);
    }
  }
  var rows = document.querySelectorAll("table tr");
  for (var r = 1; r < rows.length; r++) {
    var cells = [];
    for (var d = 0; d < rows[r].cells.length; d++) { cells.push(encodeURIComponent(rows[r].cells[d].textContent)); }
    lines.push("row " + rows[r].className + " " + cells.join("|"));
  }
  var said = document.querySelectorAll("#foraeldet, #korsler p, #korsler li");
  for (var w = 0; w < said.length; w++) {
    if (!said[w].closest("[hidden]")) { lines.push("says " + said[w].textContent); }
  }
  lines.push("sidecar " + (probeNoSidecar ? "missing" : "loaded"));
  lines.push("overflow " + (document.documentElement.scrollWidth - document.documentElement.clientWidth));
  var pre = document.createElement("pre");
  pre.id = "probe";
  pre.textContent = lines.join("\n");
  document.body.appendChild(pre);
}
window.addEventListener("load", function () {
  var tries = 0;
  (function wait() {
    var places = document.querySelectorAll(".graf"), drawn = 0;
    for (var i = 0; i < places.length; i++) {
      if (typeof grafer !== "undefined" && grafer[places[i].id]) { drawn++; }
    }
    if (drawn < places.length && ++tries < 100 && probeErrors.length === 0) {
      setTimeout(wait, 50);
    } else {
      probeReport(drawn, places.length);
    }
  })();
});
</script>
)";

// What Chromium made of a page.
struct BrowserView {
    // Empty when Chromium ran; otherwise why it could not start, for a skip message.
    std::string why_not;
    // The probe's lines.
    std::vector<std::string> probe;
    // What the page wrote to the console (Chromium logs every message to standard error).
    std::vector<std::string> console;
};

inline std::string FindChromium() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
    }
    return "";
}

// Chromium without its sandbox (it refuses to run as root with it), a GPU, the network's
// background work or a profile of anyone's: this machine has no internet.
inline ProcessResult RunChromium(const std::string& scratch,
                                 const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {FindChromium(), "--headless", "--no-sandbox", "--disable-gpu",
                                     "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync",
                                     "--no-first-run", "--user-data-dir=" + scratch + "/profile",
                                     "--enable-logging=stderr", "--v=0", "--window-size=1200,4000",
                                     // Timers run at once when the page is idle, so the
                                     // probe's waits cost no real time.
                                     "--virtual-time-budget=30000"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ProcessOptions options;
    options.cwd = scratch;
    options.timeout_seconds = 120;
    options.environment = {"HOME=" + scratch};
    return RunProcess(argv, options);
}

// Opens a copy of `page` with the probe in it, beside the page so that its relative links
// hold. `columns` is JavaScript for `probeColumns`; `head_script` is JavaScript run before the
// page's own (to set its clock), and `browser` more of Chromium's options (a window size).
inline BrowserView ViewWithProbe(const std::string& dir, const std::string& page,
                                 const std::string& columns = "{}",
                                 const std::string& head_script = "",
                                 const std::vector<std::string>& browser = {}) {
    BrowserView view;
    if (FindChromium().empty()) {
        view.why_not = "Chromium is not installed (Debian: chromium)";
        return view;
    }
    std::ifstream in(dir + "/" + page, std::ios::binary);
    std::string html(std::istreambuf_iterator<char>(in), {});
    const size_t head = html.find("<head>");
    const size_t body_end = html.rfind("</body>");
    if (head == std::string::npos || body_end == std::string::npos) {
        view.why_not = "";
        view.probe = {"the page has no <head> or no </body>"};
        return view;
    }
    html.insert(body_end, kProbeTail);
    html.insert(head + 6, std::string("\n") + kProbeHead + "<script>var probeColumns = " + columns +
                              ";\n" + head_script + "</script>\n");
    const std::string probe_page = dir + "/probe-" + page;
    std::ofstream(probe_page, std::ios::binary) << html;

    TempDir scratch;
    std::vector<std::string> options = browser;
    options.insert(options.end(), {"--dump-dom", "file://" + probe_page});
    // Chromium's virtual time runs ahead of a machine that is slow to load and draw: on a
    // loaded one the page may be dumped before it has loaded, or before every chart is drawn
    // (every place for a chart gets one). Such a view is looked at again, not judged.
    ProcessResult run;
    for (int attempt = 0; attempt < 8; ++attempt) {
        run = RunChromium(scratch.Path(), options);
        if (run.exit_code == 0 && run.out.find("<pre id=\"probe\">") != std::string::npos &&
            run.out.find("\ndrawn short\n") == std::string::npos) {
            break;
        }
    }
    const size_t start = run.out.find("<pre id=\"probe\">");
    if (run.exit_code != 0 || start == std::string::npos) {
        // Only a browser that cannot open an empty page either is one that cannot start.
        const ProcessResult blank = RunChromium(scratch.Path(), {"--dump-dom", "about:blank"});
        if (blank.exit_code != 0 || blank.out.find("<html") == std::string::npos) {
            view.why_not = "Chromium cannot start: " + blank.err.substr(0, 2000);
            return view;
        }
        view.probe = {"no probe in the page Chromium loaded (status " +
                      std::to_string(run.exit_code) + "): " + run.err.substr(0, 2000)};
        return view;
    }
    const size_t text = start + 16;
    std::stringstream lines(run.out.substr(text, run.out.find("</pre>", text) - text));
    for (std::string line; std::getline(lines, line);) {
        // The text as the page had it, not as the DOM's dump writes it.
        for (const auto& [entity, plain] : {std::pair<const char*, const char*>{"&lt;", "<"},
                                            {"&gt;", ">"},
                                            {"&nbsp;", "\u00A0"},
                                            {"&amp;", "&"}}) {
            for (size_t at = line.find(entity); at != std::string::npos;
                 at = line.find(entity, at + 1)) {
                line.replace(at, std::strlen(entity), plain);
            }
        }
        view.probe.push_back(line);
    }
    std::stringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
        if (line.find(":CONSOLE") != std::string::npos) {
            view.console.push_back(line);
        }
    }
    return view;
}

// The probe's lines that begin with `word`, without it.
inline std::vector<std::string> ProbeLines(const BrowserView& view, const std::string& word) {
    std::vector<std::string> found;
    for (const std::string& line : view.probe) {
        if (line.rfind(word + " ", 0) == 0) {
            found.push_back(line.substr(word.size() + 1));
        }
    }
    return found;
}

}  // namespace pelerin
