#!/usr/bin/env bash
# "pelerin --rebuild" of a year of ten-minute data of 20 stations (about a million lines), kept
# as the rawdata files of 365 daily transfers: one rebuild that finds nothing to change, and one
# that mends a hurt set (January lines filed a second time into February's month files of ten
# stations, and a month file of one station gone). The archives are made by a first rebuild
# into empty year directories. The table shows medians of three runs and the peak memory
# against the decoded text, the bytes of the rawdata files.
#   bash bench/rebuild_bench.sh [BUILD [RUNS]]      BUILD defaults to build
set -euo pipefail

build=${1:-build}
runs=${2:-3}
stations=20
pelerin=$(realpath -- "$build/pelerin" 2>/dev/null || true)
if [ -z "$pelerin" ] || [ ! -x "$pelerin" ]; then
    echo "rebuild_bench: $build/pelerin is missing" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-rebuild.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# The lines of each day and station as the sorters file them, in the day's transfer 26001 ..
# 26365; sequence numbers run 1 to 9999 and round again, as a logger's do.
mkdir -p "$work/good/DATA2026/rawdata" "$work/good/DATA2026/pakdata"
printf 'DATA2026/\r\nttyS0,9600\r\n\r\n\r\n26365\r\n\r\n*\r\n' > "$work/good/sys.bib"
awk -v stations="$stations" -v dir="$work/good/DATA2026/rawdata" 'BEGIN {
    split("31 28 31 30 31 30 31 31 30 31 30 31", days, " ")
    n = 0; day = 1; month = 1
    for (t = 1; t <= 365; t++) {
        for (s = 1; s <= stations; s++) {
            file = sprintf("%s/K%02d26%03d.dat", dir, s, t)
            for (slot = 0; slot < 144; slot++) {
                q = (n + slot) % 9999 + 1
                printf "K%02d %04d %02d-%02d %02d:%02d %06.1f %+06.2f %+06.3f %+06.1f %08d\r\n",
                    s, q, day, month, int(slot / 6), slot % 6 * 10, (q * 7 + s) % 10000 / 10,
                    (q % 200 - 100) / 1.7, (q % 90) / 13.3, q % 1000 / 2.1, (q % 2) * 10100101 > file
            }
            close(file)
        }
        n += 144
        if (++day > days[month]) { day = 1; month++ }
    }
}'
# Each transfer's files written late on its own day, as its run would have written them.
for t in $(seq 1 365); do
    day=$(date -d "2026-01-01 + $((t - 1)) days" +%F)
    touch -d "$day 23:57" "$work/good/DATA2026/rawdata/"K??26"$(printf %03d "$t")".dat
done
text=$(cat "$work/good/DATA2026/rawdata/"*.dat | wc -c)
lines=$(cat "$work/good/DATA2026/rawdata/"*.dat | wc -l)
(cd "$work/good" && "$pelerin" --database none --rebuild sys > "$work/first.out")

cp -a "$work/good" "$work/hurt"
for s in $(seq -w 1 10); do
    cat "$work/hurt/DATA2026/K${s}2601m.dat" >> "$work/hurt/DATA2026/K${s}2602m.dat"
done
rm "$work/hurt/DATA2026/K202606m.dat"

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
measure() {  # $1 the set to start from, fresh for every run
    local walls=() cpus=() rsss=() wall user sys rss
    for ((run = 1; run <= runs; run++)); do
        rm -rf -- "$work/run"
        cp -a -- "$work/$1" "$work/run"
        sync
        (cd "$work/run" && /usr/bin/time -f '%e %U %S %M' -o "$work/time" \
            "$pelerin" --database none --rebuild sys > "$work/out" 2> "$work/err") ||
            { cat "$work/err" >&2; exit 1; }
        read -r wall user sys rss < <(tail -n 1 "$work/time")
        walls+=("$wall")
        cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')")
        rsss+=("$rss")
    done
    awk -v w="$(median "${walls[@]}")" -v c="$(median "${cpus[@]}")" \
        -v r="$(median "${rsss[@]}")" -v t="$text" -v what="$2" 'BEGIN {
        printf "%-22s %8.2f %8.2f %9.1f %9.2f\n", what, w, c, r / 1024, r * 1024 / t }'
}

printf 'pelerin --rebuild, %d stations, %d lines in 365 transfers, %.1f MiB of text; median of %d\n' \
    "$stations" "$lines" "$(awk -v t="$text" 'BEGIN { print t / 1048576 }')" "$runs"
printf '%-22s %8s %8s %9s %9s\n' "" "wall s" "cpu s" "RSS MiB" "RSS/text"
measure good "nothing to change"
measure hurt "mending a hurt set"
tail -n 1 "$work/out"
