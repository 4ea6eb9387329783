#!/usr/bin/env bash
# "pelerin --check" of a station file of ten-second lines (10^6 by default, about 46 MiB),
# three runs; the table shows the medians and the peak memory against the file's size.
#   bash bench/check_bench.sh [BUILD [LINES]]      BUILD defaults to build
set -euo pipefail

build=${1:-build}
lines=${2:-1000000}
runs=3
pelerin=$(realpath -- "$build/pelerin" 2>/dev/null || true)
if [ -z "$pelerin" ] || [ ! -x "$pelerin" ]; then
    echo "check_bench: $build/pelerin is missing" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-check.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

# Lines as the sorters file them: station, sequence 1 to 9999 and round again, day-month
# hour:minute:second from 2 January on, two values and the status bits.
awk -v n="$lines" 'BEGIN {
    split("31 28 31 30 31 30 31 31 30 31 30 31", days, " ")
    d = 2; m = 1; s = 0
    for (i = 0; i < n; i++) {
        printf "K01 %04d %02d-%02d %02d:%02d:%02d 0012.3 -05.67 10100101\r\n", i % 9999 + 1,
            d, m, int(s / 3600), int(s / 60) % 60, s % 60
        s += 10
        if (s == 86400) { s = 0; d++; if (d > days[m]) { d = 1; m = m % 12 + 1 } }
    }
}' > "$work/K0107000.dat"
bytes=$(stat -c %s "$work/K0107000.dat")

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
walls=() cpus=() rsss=()
for ((run = 1; run <= runs; run++)); do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$pelerin" --check "$work/K0107000.dat" \
        > "$work/out" 2> "$work/err" || { cat "$work/err" >&2; exit 1; }
    read -r wall user sys rss_kib < <(tail -n 1 "$work/time")
    walls+=("$wall")
    cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')")
    rsss+=("$rss_kib")
done
printf 'pelerin --check, %d lines, median of %d runs\n' "$lines" "$runs"
printf '%12s %9s %8s %8s %9s %9s\n' "file B" "file MiB" "wall s" "cpu s" "RSS MiB" "RSS/file"
awk -v b="$bytes" -v w="$(median "${walls[@]}")" -v c="$(median "${cpus[@]}")" \
    -v r="$(median "${rsss[@]}")" 'BEGIN {
    printf "%12d %9.1f %8.2f %8.2f %9.1f %9.2f\n", b, b / 1048576, w, c, r / 1024, r * 1024 / b }'
