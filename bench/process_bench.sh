#!/usr/bin/env bash
# Whole process-only runs ("pelerin --database none sys P": the processing pass alone; the
# database's share is bench/store_bench.sh's) over generated transfers of about 1, 10 and
# 100 MB, each filed into a data directory that already holds the stations' year archives.
# Every size is run three times from the same starting state; the table shows the medians.
#   bash bench/process_bench.sh [BUILD]      BUILD defaults to build
set -euo pipefail

build=${1:-build}
pelerin=$(realpath -- "$build/pelerin" 2>/dev/null || true)
encode=$(realpath -- "$build/tools/encoder/pelerin-encode" 2>/dev/null || true)
for tool in "$pelerin" "$encode"; do
    if [ -z "$tool" ] || [ ! -x "$tool" ]; then
        echo "process_bench: $build/pelerin or $build/tools/encoder/pelerin-encode is missing" >&2
        exit 2
    fi
done

sizes_mb=(1 10 100)  # target transfer sizes, in 10^6 bytes
runs=3
stations=20
pause=2              # the designed pause between sorting and filing, in seconds
earlier_days=3       # the transfer that makes the archives

# Runs a command and writes "wall user sys maxrss_kib" to the file $1.
if [ -x /usr/bin/time ] && /usr/bin/time -f '%e' -o /dev/null true 2>/dev/null; then
    measure() { local out=$1; shift; /usr/bin/time -f '%e %U %S %M' -o "$out" "$@"; }
else
    measure() {
        local out=$1; shift
        python3 - "$out" "$@" <<'EOF'
import resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.call(sys.argv[2:])
wall = time.monotonic() - start
r = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(sys.argv[1], "w") as f:
    f.write("%.2f %.2f %.2f %d\n" % (wall, r.ru_utime, r.ru_stime, r.ru_maxrss))
sys.exit(code if code >= 0 else 128 - code)
EOF
    }
fi

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

work=""
trap '[ -z "$work" ] || rm -rf -- "$work"' EXIT

# The system file: data directory, port, two empty lines, data number, empty, "*".
write_system() { printf 'data/\r\nttyS0,9600\r\n\r\n\r\n26123\r\n\r\n*\r\n' > "$1/sys.bib"; }
transfer=data/pakdata/PakData.123

fail() {  # $1 what, $2 stderr file
    echo "process_bench: $1 failed" >&2
    cat -- "$2" >&2
    exit 1
}

# Bytes per day of the generator, to pick the day counts.
work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-bench.XXXXXX")
"$encode" --generate --stations "$stations" --days 10 -o "$work/probe"
per_day=$(($(stat -c %s "$work/probe") / 10))
rm -rf -- "$work"; work=""

rows=()
ratio_10="" ratio_100=""
for mb in "${sizes_mb[@]}"; do
    days=$(((mb * 1000000 + per_day / 2) / per_day))
    ((days > 0)) || days=1
    work=$(mktemp -d "${TMPDIR:-/tmp}/pelerin-bench.XXXXXX")

    # The starting state: archives filed from an earlier transfer.
    base=$work/base
    mkdir -p "$base/data/pakdata" "$base/data/rawdata"
    write_system "$base"
    "$encode" --generate --stations "$stations" --days "$earlier_days" --state "$work/state" \
        -o "$base/$transfer"
    (cd "$base" && "$pelerin" --database none sys P) > "$work/out" 2> "$work/err" ||
        fail "earlier run ($mb MB)" "$work/err"
    write_system "$base"
    rm -f -- "$base/$transfer" "$base"/data/rawdata/*

    # The measured transfer continues where the earlier one ended.
    "$encode" --generate --stations "$stations" --days "$days" --state "$work/state" \
        -o "$work/transfer"
    bytes=$(stat -c %s "$work/transfer")

    walls=() idles=() cpus=() rsss=() texts=() decodes=()
    for ((run = 1; run <= runs; run++)); do
        rm -rf -- "$work/run"
        cp -a -- "$base" "$work/run"
        cp -- "$work/transfer" "$work/run/$transfer"
        sync
        (cd "$work/run" && measure "$work/time" "$pelerin" --database none sys P) > "$work/out" 2> "$work/err" ||
            fail "pelerin sys P ($mb MB, run $run)" "$work/err"
        read -r wall user sys rss_kib < <(tail -n 1 "$work/time")
        walls+=("$wall")
        idles+=("$(awk -v w="$wall" -v p="$pause" 'BEGIN { printf "%.2f", w - p }')")
        cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')")
        rsss+=("$rss_kib")
        texts+=("$(find "$work/run/data/rawdata" -maxdepth 1 -name 'K*.dat' -printf '%s\n' |
            awk '{ t += $1 } END { print t + 0 }')")
        # The floor: decoding the same transfer alone, its lines thrown away.
        measure "$work/time" "$pelerin" --decode "$work/transfer" > /dev/null 2> "$work/err" ||
            fail "pelerin --decode ($mb MB, run $run)" "$work/err"
        read -r _ user sys _ < <(tail -n 1 "$work/time")
        decodes+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')")
    done

    wall=$(median "${walls[@]}")
    idle=$(median "${idles[@]}")
    cpu=$(median "${cpus[@]}")
    rss_kib=$(median "${rsss[@]}")
    text=$(median "${texts[@]}")
    decode=$(median "${decodes[@]}")
    rows+=("$(awk -v mb="$mb" -v b="$bytes" -v d="$days" -v w="$wall" -v i="$idle" -v c="$cpu" \
        -v r="$rss_kib" -v t="$text" -v e="$decode" 'BEGIN {
            printf "%6s MB %12d %6d %8.2f %15.2f %8.2f %9.1f %12d %9.1f %8.2f %10.2f %9.2f",
                mb, b, d, w, i, c, r / 1024, t, t / 1048576, (t > 0 ? r * 1024 / t : 0), e,
                (e > 0 ? c / e : 0) }')")
    [ "$mb" != 10 ] || ratio_10=$idle
    [ "$mb" != 100 ] || ratio_100=$idle

    rm -rf -- "$work"; work=""
done

printf 'pelerin --database none sys P, %d stations, archives from %d earlier days, median of %d runs\n' \
    "$stations" "$earlier_days" "$runs"
printf '%9s %12s %6s %8s %15s %8s %9s %12s %9s %8s %10s %9s\n' target "transfer B" days \
    "wall s" "wall-2s pause s" "cpu s" "RSS MiB" "decoded B" "dec MiB" RSS/dec "decode cpu" \
    cpu/decode
printf '%s\n' "${rows[@]}"
if [ -n "$ratio_10" ] && [ -n "$ratio_100" ]; then
    awk -v a="$ratio_100" -v b="$ratio_10" 'BEGIN {
        printf "(100 MB wall - 2 s pause) / (10 x 10 MB wall - 2 s pause) = %s\n",
            (b > 0 ? sprintf("%.2f", a / (10 * b)) : "n/a") }'
fi
