#!/usr/bin/env bash
# What the station database costs, as whole runs:
#  1. process-only runs ("pelerin sys P") over generated transfers of about 1, 10 and 100 MB,
#     filed into archives whose history the database already mirrors, with --database none,
#     with the SQLite file and, when a PostgreSQL server can start, with PostgreSQL;
#  2. "pelerin --sync sys" of a year of ten-minute data of 20 stations (about a million
#     lines) into a new SQLite file and a new PostgreSQL database;
#  3. a normal run against the logger simulator with and without the SQLite file.
# Every figure is the median of three runs from the same starting state.
#   bash bench/store_bench.sh [BUILD]      BUILD defaults to build
# PELERIN_BENCH_SIZES ("1 10 100"), PELERIN_BENCH_RUNS (3) and PELERIN_BENCH_PARTS ("1 2 3 4")
# narrow it down on a busy machine.
set -euo pipefail

build=${1:-build}
pelerin=$(realpath -- "$build/pelerin" 2>/dev/null || true)
encode=$(realpath -- "$build/tools/encoder/pelerin-encode" 2>/dev/null || true)
logger=$(realpath -- "$build/tools/simulator/pelerin-logger" 2>/dev/null || true)
for tool in "$pelerin" "$encode" "$logger"; do
    if [ -z "$tool" ] || [ ! -x "$tool" ]; then
        echo "store_bench: the programs of $build are missing; build it first" >&2
        exit 2
    fi
done

read -r -a sizes_mb <<< "${PELERIN_BENCH_SIZES:-1 10 100}"
runs=${PELERIN_BENCH_RUNS:-3}
parts=" ${PELERIN_BENCH_PARTS:-1 2 3 4} "
stations=20
pause=2          # the designed pause between sorting and filing, in seconds
history_days=30  # the mirrored history the measured transfers are filed into

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
# Wall seconds of a command run in directory $1.
wall() {
    local dir=$1; shift
    local start end
    start=$(date +%s.%N)
    (cd "$dir" && "$@") >"$work/out" 2>"$work/err" || {
        echo "store_bench: $* failed in $dir:" >&2
        cat "$work/err" >&2
        exit 1
    }
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-store-bench.XXXXXX")
pg_pid_file=""
cleanup() {
    if [ -n "$pg_pid_file" ]; then
        as_server "$pg_bin/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf -- "$work"
}
trap cleanup EXIT

# A PostgreSQL server of the benchmark's own, as the user nobody when run as root.
as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
postgres=""
if [ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ]; then
    mkdir -p "$work/pg" && chmod 777 "$work" "$work/pg"
    if as_server "$pg_bin/initdb" -D "$work/pg/data" -A trust -N -U pelerin >/dev/null 2>&1 &&
        as_server "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
            -o "-k $work/pg -c listen_addresses= -p 5432" start >/dev/null 2>&1; then
        pg_pid_file=$work/pg/data/postmaster.pid
        postgres="postgresql:///postgres?host=$work/pg&port=5432&user=pelerin"
    fi
fi
[ -n "$postgres" ] || echo "store_bench: no PostgreSQL server could start; its columns stay empty" >&2
new_pg_database() {  # $1 name: a fresh database, its URL on stdout
    as_server "$pg_bin/psql" -X -q -d "$postgres" -c "DROP DATABASE IF EXISTS $1" -c "CREATE DATABASE $1"
    echo "postgresql:///$1?host=$work/pg&port=5432&user=pelerin"
}

write_system() { printf 'data/\r\nttyS0,9600\r\n\r\n\r\n%s\r\n\r\n*\r\n' "$2" > "$1/sys.bib"; }
transfer=data/pakdata/PakData.123

"$encode" --generate --stations "$stations" --days 10 -o "$work/probe"
per_day=$(($(stat -c %s "$work/probe") / 10))

if [[ $parts == *" 1 "* ]]; then
echo "1. process-only runs into a mirrored history of $history_days days, $stations stations (wall s, median of $runs)"
printf '%9s %10s %10s %10s %14s %14s %12s %12s %10s\n' target none sqlite postgres "sqlite added" \
    "(none-2s)x0.5" "sqlite rows/s" "pg rows/s" "db / text"
for mb in "${sizes_mb[@]}"; do
    days=$(((mb * 1000000 + per_day / 2) / per_day))
    ((days > 0)) || days=1
    rm -rf -- "$work/base" "$work/state"
    mkdir -p "$work/base/data/pakdata" "$work/base/data/rawdata"
    write_system "$work/base" 26123
    "$encode" --generate --stations "$stations" --days "$history_days" --state "$work/state" \
        -o "$work/base/$transfer"
    "$encode" --generate --stations "$stations" --days "$days" --state "$work/state" \
        -o "$work/transfer"
    lines="" ratio=""
    declare -A medians=()
    for engine in none sqlite postgres; do
        database=none
        case $engine in
            sqlite) database=sqlite:$work/run/sys.sqlite ;;
            postgres) [ -n "$postgres" ] || { medians[$engine]=""; continue; }
                      database=$(new_pg_database "bench_$mb") ;;
        esac
        times=()
        for ((run = 1; run <= runs; run++)); do
            rm -rf -- "$work/run"
            cp -a -- "$work/base" "$work/run"
            [ "$engine" != postgres ] || database=$(new_pg_database "bench_$mb")
            # The history, filed and mirrored before the measured run.
            wall "$work/run" "$pelerin" --database "$database" sys P >/dev/null
            cp -- "$work/transfer" "$work/run/$transfer"
            write_system "$work/run" 26123
            sync
            times+=("$(wall "$work/run" "$pelerin" --database "$database" sys P)")
            if [ "$engine" = none ]; then
                lines=$(cat "$work"/run/data/rawdata/*123.dat | wc -l)
            elif [ "$engine" = sqlite ]; then
                # The database, its log folded in, against the text of the files it mirrors.
                sqlite3 "$work/run/sys.sqlite" "PRAGMA wal_checkpoint(TRUNCATE)" >/dev/null
                ratio=$(awk -v d="$(stat -c %s "$work/run/sys.sqlite")" \
                    -v t="$(cat "$work"/run/data/*.dat | wc -c)" 'BEGIN { printf "%.2f", d / t }')
            fi
        done
        medians[$engine]=$(median "${times[@]}")
    done
    awk -v mb="$mb" -v n="${medians[none]}" -v s="${medians[sqlite]}" -v p="${medians[postgres]}" \
        -v pause="$pause" -v l="$lines" -v r="$ratio" 'BEGIN {
            printf "%6s MB %10.2f %10.2f %10s %14.2f %14.2f %12.0f %12s %10s\n", mb, n, s,
                (p == "" ? "-" : sprintf("%.2f", p)), s - n, (n - pause) * 0.5, l / (s - n),
                (p == "" ? "-" : sprintf("%.0f", l / (p - n))), r }'
done

fi

if [[ $parts == *" 2 "* ]]; then
echo
echo "2. --sync of a year of ten-minute data, $stations stations, into a new database"
rm -rf -- "$work/year" "$work/state"
mkdir -p "$work/year/data/pakdata" "$work/year/data/rawdata"
write_system "$work/year" 26123
"$encode" --generate --stations "$stations" --days 365 --state "$work/state" -o "$work/year/$transfer"
wall "$work/year" "$pelerin" --database none sys P >/dev/null
lines=$(cat "$work"/year/data/*.dat | wc -l)
times=()
for ((run = 1; run <= runs; run++)); do
    rm -f -- "$work/year/sys.sqlite"*
    times+=("$(wall "$work/year" "$pelerin" --sync sys)")
done
sqlite_sync=$(median "${times[@]}")
pg_sync="-"
if [ -n "$postgres" ]; then
    times=()
    for ((run = 1; run <= runs; run++)); do
        database=$(new_pg_database bench_sync)
        times+=("$(wall "$work/year" "$pelerin" --database "$database" --sync sys)")
    done
    pg_sync=$(median "${times[@]}")
fi
awk -v l="$lines" -v s="$sqlite_sync" -v p="$pg_sync" 'BEGIN {
    printf "%d lines: SQLite %.2f s (%.0f rows/s), PostgreSQL %s s%s\n", l, s, l / s, p,
        (p == "-" ? "" : sprintf(" (%.0f rows/s)", l / p)) }'

fi

if [[ $parts == *" 3 "* ]]; then
echo
echo "3. a normal run against the simulator at 115200 baud, 3 stations, 4 days"
normal_run() {  # $1 database; wall seconds of one normal run from a fresh directory
    rm -rf -- "$work/normal" && mkdir -p "$work/normal"
    "$encode" --generate --stations 3 --days 4 -o "$work/normal/transfer.bin"
    "$logger" --link "$work/normal/logger" --transfer "$work/normal/transfer.bin" --baud 115200 \
        --quiet 10 >/dev/null 2>&1 &
    local sim=$!
    for _ in $(seq 200); do [ -L "$work/normal/logger" ] && break; sleep 0.05; done
    printf 'data/\r\n%s,115200\r\n\r\n\r\n%02d000\r\n\r\n*\r\n' "$work/normal/logger" \
        "$(($(date +%Y) % 100))" > "$work/normal/sys.bib"
    wall "$work/normal" "$pelerin" --console --database "$1" sys
    wait "$sim" || true
}
without=() with=()
for ((run = 1; run <= runs; run++)); do
    without+=("$(normal_run none)")
    with+=("$(normal_run "sqlite:$work/normal/sys.sqlite")")
done
awk -v a="$(median "${with[@]}")" -v b="$(median "${without[@]}")" 'BEGIN {
    printf "with SQLite %.2f s, without %.2f s: %.4f of the run without\n", a, b, a / b }'

fi

# Ten years of ten-minute data of $stations stations in $work/decade: a year filed into data/,
# and the same year under the names of the nine before it, a year directory beside the data
# directory each, its files named by its year.
make_decade() {
    rm -rf -- "$work/decade" "$work/state"
    mkdir -p "$work/decade/data/pakdata" "$work/decade/data/rawdata"
    write_system "$work/decade" 26123
    "$encode" --generate --stations "$stations" --days 365 --state "$work/state" \
        -o "$work/decade/$transfer"
    wall "$work/decade" "$pelerin" --database none sys P >/dev/null
    local year file name
    for ((year = 2017; year <= 2025; year++)); do
        mkdir -p "$work/decade/DATA$year"
        for file in "$work"/decade/data/*.dat; do
            name=${file##*/}
            cp -- "$file" "$work/decade/DATA$year/${name:0:3}${year:2:2}${name:5}"
        done
    done
    decade_lines=$(cat "$work"/decade/data/*.dat "$work"/decade/DATA20*/*.dat | wc -l)
}

# Wall seconds and peak memory (KiB) of a command in $work/decade, into $work/took.
measure() {
    local start end
    start=$(date +%s.%N)
    (cd "$work/decade" && /usr/bin/time -f %M -o "$work/rss" "$@" >"$work/out")
    end=$(date +%s.%N)
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }') $(cat "$work/rss")" \
        > "$work/took"
}

if [[ $parts == *" 4 "* ]]; then
echo
echo "4. --sync of ten years of ten-minute data, $stations stations, into a new SQLite file"
make_decade
times=() memory=()
for ((run = 1; run <= runs; run++)); do
    rm -f -- "$work/decade/sys.sqlite"*
    measure "$pelerin" --sync sys
    read -r took rss < "$work/took"
    times+=("$took") memory+=("$rss")
done
awk -v l="$decade_lines" -v s="$(median "${times[@]}")" -v m="$(median "${memory[@]}")" \
    -v y="$(cat "$work"/decade/data/K01*.dat | wc -c)" 'BEGIN {
    printf "%d lines: %.2f s (%.0f rows/s), peak memory %.1f MiB; one station\x27s year is %.1f MiB of text\n",
        l, s, l / s, m / 1024, y / 1048576 }'
fi

# 5. With PELERIN_BENCH_OLD naming the build of a pelerin of schema 3: the decade mirrored by
# it into SQLite, then the first run of this pelerin, which moves every row into its schema
# (the run files an empty transfer, so the move is nearly all it does).
[ -n "${PELERIN_BENCH_OLD:-}" ] || exit 0
echo
echo "5. moving the rows of a schema-3 database of ten years into this schema"
[ -d "$work/decade/data" ] || make_decade
times=() memory=()
for ((run = 1; run <= runs; run++)); do
    rm -f -- "$work/decade/sys.sqlite"*
    (cd "$work/decade" && "$PELERIN_BENCH_OLD/pelerin" --sync sys >/dev/null)
    : > "$work/decade/$transfer"
    write_system "$work/decade" 26123
    measure "$pelerin" sys P
    read -r took rss < "$work/took"
    times+=("$took") memory+=("$rss")
done
awk -v l="$decade_lines" -v s="$(median "${times[@]}")" -v m="$(median "${memory[@]}")" 'BEGIN {
    printf "%d rows: %.2f s (%.0f rows/s), peak memory %.1f MiB\n", l, s, l / s, m / 1024 }'
