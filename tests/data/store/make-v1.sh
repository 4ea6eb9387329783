#!/usr/bin/env bash
# Makes the schema-1 fixture again: a system of two year directories filed and mirrored by the
# pelerin of schema 1 (commit cc30526), into SQLite (v1/) and PostgreSQL (v1-postgres.sql).
#   git worktree add /tmp/v1 cc30526
#   cmake -S /tmp/v1 -B /tmp/v1/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
#       -DBUILD_TESTING=OFF -DPELERIN_BENCH=OFF && cmake --build /tmp/v1/build
#   bash tests/data/store/make-v1.sh /tmp/v1/build
# Needs faketime and a PostgreSQL server (Debian postgresql); runs the server as nobody when
# run as root.
set -euo pipefail

old=$(realpath -- "${1:?the build directory of the schema-1 pelerin}")
here=$(cd -- "$(dirname -- "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-v1.XXXXXX")
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
cleanup() {
    as_server "$pg_bin/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf -- "$work"
}
trap cleanup EXIT

# The transfers of the turn-of-the-year scene (tests/faults/year_change_test.cpp): 26350 of
# 20 December 2026, then 27001, the first of 2027, on 1 January. C01 has no archive and only
# January lines: this pelerin leaves them in DATA2026/C0126000.dat and dates them 2026.
earlier='A01 0001 19-12 10:00 +1/1/6
A01 0002 20-12 10:00 +2/1/6
B01 0001 19-12 10:00 +1/1/6
B01 0002 20-12 10:00 +2/1/6
D01 0001 19-12 10:00 +1/1/6
D01 0002 20-12 10:00 +2/1/6
E01 0001 29-11 10:00 +1/1/6
E01 0002 30-11 10:00 +2/1/6'
first_of_the_year='A01 0003 21-12 10:00 +3/1/6
A01 0004 31-12 10:00 +4/1/6
A01 0000 31-12 23:00 +50/1/6
B01 0003 31-12 23:50 +3/1/6
B01 0004 01-01 00:00 +4/1/6
B01 0005 01-01 00:10 +5/1/6
C01 0001 01-01 01:00 +1/1/6
C01 0002 01-01 02:00 +2/1/6
D01 0003 01-01 03:00 +3/1/6
D01 0004 01-01 04:00 +4/1/6
E01 0003 01-12 10:00 +3/1/6
E01 0004 15-12 10:00 +4/1/6'

crlf() { printf '%s\r\n' "$@"; }
record() {  # number dir prev new old changed
    crlf "number=$1" "data-directory=$2" "previous-data-directory=$3" "new-year=$4" \
        "old-year=$5" "year-changed=$6"
}
run_old() {  # dir time database
    (cd "$1" && DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 faketime -f "@$2" "$old/pelerin" \
        --console --database "$3" sys P >/dev/null)
}
file_system() {  # dir database
    local dir=$1
    mkdir -p "$dir"/DATA2026/{pakdata,rawdata} "$dir"/DATA2027/{pakdata,rawdata}
    crlf DATA2026/ ttyS0,9600 "" "" 26349 "" "*" > "$dir/sys.bib"
    printf '%s\n' "$earlier" | "$old/tools/encoder/pelerin-encode" -o "$dir/DATA2026/pakdata/PakData.350"
    record 26350 DATA2026/ DATA2026/ 26 26 0 > "$dir/sys.bib.pending"
    run_old "$dir" "2026-12-20 12:00:00" "$2"
    printf '%s\n' "$first_of_the_year" |
        "$old/tools/encoder/pelerin-encode" -o "$dir/DATA2027/pakdata/PakData.001"
    record 27001 DATA2027/ DATA2026/ 27 26 1 > "$dir/sys.bib.pending"
    run_old "$dir" "2027-01-01 06:00:00" "$2"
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

rm -rf -- "$here/v1"
mkdir -p "$here/v1"
cp -r -- "$work/sqlite/sys.bib" "$work/sqlite/DATA2026" "$work/sqlite/DATA2027" \
    "$work/sqlite/sys.sqlite" "$here/v1/"
# Without the dump's \restrict lines, which a psql older than this pg_dump does not know.
as_server "$pg_bin/pg_dump" --no-owner --no-privileges -d "$url" |
    grep -v '^\\\(un\)\?restrict ' > "$here/v1-postgres.sql"
