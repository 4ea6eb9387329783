#!/usr/bin/env bash
# What the chart page costs:
#  1. writing it: the page of 20 stations with 30 days of ten-minute data, read from an SQLite
#     file of 90 days, made and saved (pelerin_bench's BM_ChartPage), set against the time
#     beyond the 2 s pause of a process-only run of a 10 MB transfer of 20 stations filed with
#     the SQLite file into a mirrored history of 30 days (median of 3 runs);
#  2. opening it: that run's page (20 stations x 30 days) in headless Chromium from disk, the
#     time from the start of the navigation until the charts in the window are drawn, as the
#     page itself measures it, in a window of 1200 x 1600 and in one that shows all twenty,
#     and the whole browser process (median of 3).
#   bash bench/chart_bench.sh [BUILD]      BUILD defaults to build
set -euo pipefail

build=${1:-build}
pelerin=$(realpath -- "$build/pelerin" 2>/dev/null || true)
encode=$(realpath -- "$build/tools/encoder/pelerin-encode" 2>/dev/null || true)
bench=$(realpath -- "$build/bench/pelerin_bench" 2>/dev/null || true)
for tool in "$pelerin" "$encode" "$bench"; do
    if [ -z "$tool" ] || [ ! -x "$tool" ]; then
        echo "chart_bench: the programs of $build are missing; build it with the benchmarks" >&2
        exit 2
    fi
done

runs=3
stations=20
pause=2
history_days=30

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
seconds() { date +%s.%N; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-chart-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
write_system() { printf 'data/\r\nttyS0,9600\r\n\r\n\r\n26123\r\n\r\n*\r\n' > "$1/sys.bib"; }
transfer=data/pakdata/PakData.123

echo "1. writing the page"
page_ms=$("$bench" --benchmark_filter=BM_ChartPage --benchmark_format=csv 2>/dev/null |
    awk -F, '/BM_ChartPage/ { printf "%.1f %.1f", $3, $4 }')
read -r page_real page_cpu <<<"$page_ms"
echo "page of $stations stations x 30 days: $page_real ms (cpu $page_cpu ms)"

"$encode" --generate --stations "$stations" --days 10 -o "$work/probe"
per_day=$(($(stat -c %s "$work/probe") / 10))
days=$(((10000000 + per_day / 2) / per_day))
mkdir -p "$work/base/data/pakdata" "$work/base/data/rawdata"
write_system "$work/base"
"$encode" --generate --stations "$stations" --days "$history_days" --state "$work/state" \
    -o "$work/base/$transfer"
(cd "$work/base" && "$pelerin" sys P >/dev/null)
"$encode" --generate --stations "$stations" --days "$days" --state "$work/state" \
    -o "$work/transfer"
walls=()
for ((run = 1; run <= runs; run++)); do
    rm -rf -- "$work/run"
    cp -a -- "$work/base" "$work/run"
    cp -- "$work/transfer" "$work/run/$transfer"
    write_system "$work/run"
    sync
    start=$(seconds)
    (cd "$work/run" && "$pelerin" sys P >/dev/null)
    walls+=("$(awk -v s="$start" -v e="$(seconds)" 'BEGIN { printf "%.3f", e - s }')")
done
wall=$(median "${walls[@]}")
awk -v w="$wall" -v p="$pause" -v ms="$page_real" -v d="$days" 'BEGIN {
    printf "process-only run of %d days (10 MB) with SQLite: %.2f s, %.2f s beyond the pause\n",
        d, w, w - p
    printf "the page: %.1f %% of the time beyond the pause\n", 100 * ms / 1000 / (w - p) }'

echo
echo "2. opening the page in headless Chromium"
chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ]; then
    echo "chart_bench: no Chromium (Debian: chromium); part 2 left out" >&2
    exit 0
fi
# The page as the run wrote it, and a copy that tells when the charts in its window are drawn
# (the page draws a chart as it comes into view): one window of 1200 x 1600 pixels, and one
# tall enough for all twenty.
sed 's|</body>|<script>window.addEventListener("load", function () { var want = [].filter.call(document.querySelectorAll(".graf"), function (d) { var r = d.getBoundingClientRect(); return r.top < innerHeight \&\& r.bottom > 0; }); (function wait() { if (want.every(function (d) { return grafer[d.id]; })) { var p = document.createElement("pre"); p.id = "drawn"; p.textContent = Math.round(performance.now()) + " ms, " + want.length + " charts"; document.body.appendChild(p); } else { setTimeout(wait, 5); } })(); });</script></body>|' \
    "$work/run/sysgraf.html" > "$work/run/timed.html"
echo "page: $(stat -c %s "$work/run/sysgraf.html") bytes, $(grep -c '<section' "$work/run/sysgraf.html") stations"
for window in 1200,1600 1200,9000; do
    drawn=() whole=()
    for ((run = 1; run <= runs; run++)); do
        rm -rf -- "$work/profile"
        start=$(seconds)
        HOME=$work "$chromium" --headless --no-sandbox --disable-gpu \
            --disable-background-networking --disable-component-update --disable-sync \
            --no-first-run --user-data-dir="$work/profile" --window-size="$window" \
            --virtual-time-budget=60000 --dump-dom "file://$work/run/timed.html" \
            >"$work/dom" 2>/dev/null
        whole+=("$(awk -v s="$start" -v e="$(seconds)" 'BEGIN { printf "%.2f", e - s }')")
        line=$(sed -n 's|.*<pre id="drawn">\([^<]*\)</pre>.*|\1|p' "$work/dom")
        echo "  window $window, run $run: drawn after $line"
        drawn+=("${line%% *}")
    done
    echo "window $window: the charts in it drawn after $(median "${drawn[@]}") ms (median);" \
        "the whole browser process $(median "${whole[@]}") s"
done
