#!/usr/bin/env bash
# Makes docs/charts.png, the picture of a chart page in docs/charts.md: a process-only run of four
# stations over the six days up to now (K02 silent for half a day, K03 quiet for the last
# two, K04 without data), its page taken by headless Chromium.
#   bash docs/chart-screenshot.sh [BUILD]      BUILD defaults to build
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pelerin=$(realpath -- "$build/pelerin")
encode=$(realpath -- "$build/tools/encoder/pelerin-encode")
out=$(pwd)/docs/charts.png

work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-screenshot.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/data/pakdata" "$work/data/rawdata"
printf 'data/\r\nttyS0,9600\r\n\r\n\r\n%02d123\r\n\r\nK01\r\nK02\r\nK03\r\nK04\r\n' \
    "$(($(date +%Y) % 100))" >"$work/nord.bib"

# Ten-minute lines with a temperature (tenths of a degree) and a humidity (hundredths of a
# per cent) that follow the time of day.
now=$(date +%s)
start=$(((now / 600 - 6 * 144) * 600))
for station in K01 K02 K03; do
    for ((i = 0, t = start; t <= now; i++, t += 600)); do
        if [ "$station" = K02 ] && ((i >= 300 && i < 372)); then continue; fi
        if [ "$station" = K03 ] && ((t > now - 2 * 86400)); then continue; fi
        echo "$station $i $(date -d "@$t" '+%d-%m %H:%M') $(date -d "@$t" '+%H %M')"
    done
done | awk '{
    hour = $5 + $6 / 60 + $2 / 1000
    phase = 2 * 3.14159265 * (hour - 9) / 24
    offset = ($1 == "K01") ? 0 : ($1 == "K02") ? 25 : -20
    temperature = int(85 + offset + 45 * sin(phase) + 6 * sin($2 / 7))
    humidity = int(7000 - 1500 * sin(phase) + 200 * sin($2 / 5))
    printf "%s %04d %s %s %+d/1/6 %+d/2/1\n", $1, $2 % 9999 + 1, $3, $4, temperature, humidity
}' | "$encode" -o "$work/data/pakdata/PakData.123"

(cd "$work" && "$pelerin" --console nord P >/dev/null)
chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --hide-scrollbars \
    --user-data-dir="$work/profile" --window-size=1100,1250 --virtual-time-budget=5000 \
    --screenshot="$out" \
    "file://$work/nordgraf.html" 2>/dev/null
echo "wrote $out"
