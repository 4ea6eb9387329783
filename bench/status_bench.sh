#!/usr/bin/env bash
# "pelerin --status sys" against the SQLite file of a year of ten-minute data of 20 stations
# (20 x 52,560 lines, made by filing a generated transfer and "pelerin --sync"), with a history
# of 50 hourly runs and each station's stored health. Prints the median and the slowest of
# RUNS checks (wall seconds of the whole process) and the query plan of the last lines.
#   bash bench/status_bench.sh [BUILD [RUNS]]      BUILD defaults to build, RUNS to 20
set -euo pipefail

build=${1:-build}
runs=${2:-20}
stations=20
pelerin=$(realpath -- "$build/pelerin" 2>/dev/null || true)
encode=$(realpath -- "$build/tools/encoder/pelerin-encode" 2>/dev/null || true)
for tool in "$pelerin" "$encode"; do
    if [ -z "$tool" ] || [ ! -x "$tool" ]; then
        echo "status_bench: the programs of $build are missing; build it first" >&2
        exit 2
    fi
done
command -v sqlite3 >/dev/null || { echo "status_bench: needs the sqlite3 shell" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-status-bench.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

mkdir -p "$work/data/pakdata" "$work/data/rawdata"
printf 'data/\r\nttyS0,9600\r\n\r\n\r\n26123\r\n\r\n*\r\n' > "$work/sys.bib"
"$encode" --generate --stations "$stations" --days 365 --state "$work/state" \
    -o "$work/data/pakdata/PakData.123"
(cd "$work" && "$pelerin" --database none sys P >/dev/null 2>&1 || true)
(cd "$work" && "$pelerin" --sync sys >/dev/null)

# The history an hourly schedule leaves, the last run ended a few minutes ago, and the health
# the last run stored with what it judged by.
now=$(date +%s)
sqlite3 "$work/sys.sqlite" <<SQL
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49)
INSERT INTO pelerin_runs (system, data_number, started, ended, exit_status, last_line, bytes,
    stations, lines_new, lines_repeated, refused, remarks, period_seconds)
SELECT 'sys', '26123', $now - 300 - i * 3600, $now - 240 - i * 3600, 0, 'filed', 0, $stations,
    144, 0, 0, 0, 3600 FROM n;
INSERT INTO pelerin_health (system, station, judged, last_time, age_seconds, spacing_seconds,
    completeness, silent, flat_values, clock_ahead, silent_after, flat_after, flat_tolerance,
    flat_exempt, clock_margin, logger_zone)
SELECT 'sys', station, datetime($now, 'unixepoch'), MAX(time), 0, 600, 1, 0, '', 0, 21600,
    43200, 0, '', 10800, ''
FROM readings WHERE system = 'sys' GROUP BY station;
SQL
lines=$(sqlite3 "$work/sys.sqlite" "SELECT COUNT(*) FROM pelerin_readings")

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
times=()
for ((run = 0; run <= runs; run++)); do
    start=$(date +%s.%N)
    status=0
    (cd "$work" && "$pelerin" --status sys > "$work/out") || status=$?
    end=$(date +%s.%N)
    if [ "$status" -gt 3 ]; then
        echo "status_bench: --status ended with $status" >&2
        cat "$work/out" >&2
        exit 1
    fi
    # The first run reads the file into the page cache, as a check every few minutes finds it.
    [ "$run" -eq 0 ] || times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }')")
done
echo "--status over $lines lines of $stations stations, $runs runs:" \
    "median $(median "${times[@]}") s, slowest $(printf '%s\n' "${times[@]}" | sort -g | tail -n 1) s"
head -c 300 "$work/out"; echo " ..."
echo "the plan of the last lines:"
sqlite3 "$work/sys.sqlite" "EXPLAIN QUERY PLAN SELECT station, time FROM (SELECT g.station,
    l.time AS time, ROW_NUMBER() OVER (PARTITION BY g.station ORDER BY l.time DESC, l.n DESC)
    AS latest FROM pelerin_groups g JOIN pelerin_readings l ON l.group_id = g.id AND l.time =
    (SELECT MAX(time) FROM pelerin_readings WHERE group_id = g.id) WHERE g.system = 'sys') last
    WHERE latest = 1 ORDER BY station"
