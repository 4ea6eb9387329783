#!/usr/bin/env bash
# Makes the schema-3 fixture again: year archives and month files of lines of every kind that a
# row must keep, mirrored by the pelerin of schema 3 (commit 00688a3) with --sync, into SQLite
# (v3/) and PostgreSQL (v3-postgres.sql).
#   git worktree add /tmp/v3 00688a3
#   cmake -S /tmp/v3 -B /tmp/v3/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
#       -DBUILD_TESTING=OFF -DPELERIN_BENCH=OFF && cmake --build /tmp/v3/build
#   bash tests/data/store/make-v3.sh /tmp/v3/build
# Needs a PostgreSQL server (Debian postgresql); runs the server as nobody when run as root.
set -euo pipefail

old=$(realpath -- "${1:?the build directory of the schema-3 pelerin}")
here=$(cd -- "$(dirname -- "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-v3.XXXXXX")
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
cleanup() {
    as_server "$pg_bin/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf -- "$work"
}
trap cleanup EXIT

# Lines of CR LF; printf keeps the bytes of \xHH and \000.
lines() { local line; for line in "$@"; do printf "$line\r\n"; done; }

file_system() {  # dir
    local dir=$1
    mkdir -p "$dir/DATA2026"
    lines DATA2026/ ttyS0,9600 "" "" 26123 "" "*" > "$dir/sys.bib"
    # March went to its month file; one of its lines stands in the archive as well.
    lines 'K01 0001 01-03 00:00 0012.5 +01.25 -2.345 00000001' \
        'K01 0002 01-03 00:10:30 -012.5 +.2345-.12345 012345 ' \
        'K01 0003 31-03 23:50 ' > "$dir/DATA2026/K012603m.dat"
    lines 'K01 0003 31-03 23:50 ' \
        'K01 0004 01-04 00:00 0001.0 ' \
        'K01 0004 01-04 00:00 0002.0 ' \
        'K01 0005 01-04 00:10 0003.0 00000000' \
        'K01 0005 01-04 00:10 0003.0 00000000' \
        'K01 0006 30-02 10:00 0004.0 ' \
        'K01 0007 01-04 00:30 0\xe6\x004.0 ' \
        'K01 0008 01-04 00:40   23.4 ' \
        'K02 0009 01-04 00:50 0005.0 ' \
        'K01 0010 01-04 01:00 -000.0 +1.000 +2.000 +3.000 +4.000 +5.000 +6.000 +7.000 +8.000 ' \
        'K01 0011 1-4 1:10' \
        'K01' \
        '' > "$dir/DATA2026/K0126000.dat"
    lines 'K\xe61 0001 01-04 00:00 0001.0 ' 'K\xe61 0002 01-04 00:10 0002.0 ' \
        > "$dir/DATA2026/"$'K\xe6'"126000.dat"
}

sync_old() {  # dir database
    (cd "$1" && "$old/pelerin" --database "$2" --sync sys >/dev/null)
}

file_system "$work/sqlite"
sync_old "$work/sqlite" "sqlite:$work/sqlite/sys.sqlite"

mkdir -p "$work/pg" && chmod 777 "$work" "$work/pg"
as_server "$pg_bin/initdb" -D "$work/pg/data" -A trust -N -U pelerin >/dev/null
as_server "$pg_bin/pg_ctl" -D "$work/pg/data" -l "$work/pg/log" -w \
    -o "-k $work/pg -c listen_addresses= -p 5432" start >/dev/null
url="postgresql:///postgres?host=$work/pg&port=5432&user=pelerin"
file_system "$work/postgres"
sync_old "$work/postgres" "$url"

rm -rf -- "$here/v3"
mkdir -p "$here/v3"
cp -r -- "$work/sqlite/sys.bib" "$work/sqlite/DATA2026" "$work/sqlite/sys.sqlite" "$here/v3/"
# Without the dump's \restrict lines, which a psql older than this pg_dump does not know.
as_server "$pg_bin/pg_dump" --no-owner --no-privileges -d "$url" |
    grep -v '^\\\(un\)\?restrict ' > "$here/v3-postgres.sql"
