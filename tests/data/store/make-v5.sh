#!/usr/bin/env bash
# Makes the schema-5 fixture again: a system of two stations filed and mirrored by a
# process-only run of the pelerin of schema 5 (commit bcda3e4), into SQLite (v5/) and
# PostgreSQL (v5-postgres.sql), with that run's row of the run history and its stations' health.
#   git worktree add /tmp/v5 bcda3e4
#   cmake -S /tmp/v5 -B /tmp/v5/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
#       -DBUILD_TESTING=OFF -DPELERIN_BENCH=OFF && cmake --build /tmp/v5/build
#   bash tests/data/store/make-v5.sh /tmp/v5/build
# Needs faketime and a PostgreSQL server (Debian postgresql); runs the server as nobody when
# run as root.
set -euo pipefail

old=$(realpath -- "${1:?the build directory of the schema-5 pelerin}")
here=$(cd -- "$(dirname -- "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-v5.XXXXXX")
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
cleanup() {
    as_server "$pg_bin/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf -- "$work"
}
trap cleanup EXIT

# Hourly lines of K01 and K02 on 14 March 2026, from midnight to eleven o'clock.
transfer() {
    local station hour
    for station in K01 K02; do
        for hour in $(seq 0 11); do
            printf '%s %04d 14-03 %02d:00 +%d/1/6\n' "$station" $((hour + 1)) "$hour" "$hour"
        done
    done
}

crlf() { printf '%s\r\n' "$@"; }
file_system() {  # dir database
    local dir=$1
    mkdir -p "$dir"/data/{pakdata,rawdata}
    crlf data/ ttyS0,9600 "" "" 26123 "" "*" > "$dir/sys.bib"
    transfer | "$old/tools/encoder/pelerin-encode" -o "$dir/data/pakdata/PakData.123"
    (cd "$dir" && DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 faketime -f "@2026-03-14 12:05:00" \
        "$old/pelerin" --console --database "$2" sys P >/dev/null)
}

file_system "$work/sqlite" "sqlite:$work/sqlite/sys.sqlite"

mkdir -p "$work/pg" && chmod 777 "$work" "$work/pg"
as_server "$pg_bin/initdb" -D "$work/pg/data" -A trust -N -U pelerin >/dev/null
as_server "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
    -o "-k $work/pg -c listen_addresses= -p 5432" start >/dev/null
url="postgresql:///postgres?host=$work/pg&port=5432&user=pelerin"
file_system "$work/postgres" "$url"
# The same files either way.
diff -r -x 'sys*' "$work/sqlite" "$work/postgres"

rm -rf -- "$here/v5"
mkdir -p "$here/v5"
cp -r -- "$work/sqlite/sys.bib" "$work/sqlite/data" "$work/sqlite/sys.sqlite" "$here/v5/"
# Without the dump's \restrict lines, which a psql older than this pg_dump does not know.
as_server "$pg_bin/pg_dump" --no-owner --no-privileges -d "$url" |
    grep -v '^\\\(un\)\?restrict ' > "$here/v5-postgres.sql"
