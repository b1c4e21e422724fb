#!/usr/bin/env bash
# The command-line program on a calibration-sized file: 1,000 simulated columns of 10^4 hourly
# steps. Times every measure of every column with one thread and with all processors, against a
# pandas and numpy script that only reads the file and computes the efficiency of every column,
# and the program's peak resident memory (GNU time) beside the size of the loaded values. The
# program scoring one column with all processors shows how much of its time is reading the file.
#
#   bench/cli_bench.sh [runs of each command]      (default 3; medians are printed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repeats=${1:-3}
"$root/scripts/setup.sh" bench
"$root/scripts/build.sh" release >/dev/null

data="$root/build/bench/runs-1000x10000.csv"
mkdir -p "$(dirname "$data")"
[ -f "$data" ] || /usr/bin/python3 "$root/bench/cli_bench_data.py" "$data"
program="$root/build/release/cli/rivurorudo"
processors=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure <command...>: the median wall time of repeated runs, in seconds, and the largest
# peak resident set of them, in KiB.
measure() {
    local times=() peak=0
    for _ in $(seq "$repeats"); do
        /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
        read -r seconds kib <"$work/time"
        times+=("$seconds")
        ((kib > peak)) && peak=$kib
    done
    printf '%s\n' "${times[@]}" | sort -n | awk -v peak="$peak" '{ t[NR] = $1 } END { printf "%.2f %d\n", t[int((NR + 1) / 2)], peak }'
}

arguments=(--min 10 --max 25 --format csv "$data")
read -r one one_peak < <(measure "$program" --jobs 1 "${arguments[@]}")
read -r all all_peak < <(measure "$program" --jobs "$processors" "${arguments[@]}")
read -r reading reading_peak < <(measure "$program" --jobs "$processors" --simulated run0001 "${arguments[@]}")
read -r pandas pandas_peak < <(measure /usr/bin/python3 "$root/bench/cli_bench_pandas.py" "$data")

values_mib=$(awk -F, 'NR == 1 { columns = NF - 1 } END { printf "%.1f", columns * (NR - 1) * 8 / 1048576 }' "$data")
echo "file: $(du -m "$data" | cut -f1) MiB, loaded values $values_mib MiB (doubles)"
printf '%-34s %8s s   peak %6d MiB\n' "rivurorudo --jobs 1" "$one" $((one_peak / 1024))
printf '%-34s %8s s   peak %6d MiB\n' "rivurorudo --jobs $processors" "$all" $((all_peak / 1024))
printf '%-34s %8s s   peak %6d MiB\n' "rivurorudo --jobs $processors, one column" "$reading" $((reading_peak / 1024))
printf '%-34s %8s s   peak %6d MiB\n' "pandas + numpy, efficiency only" "$pandas" $((pandas_peak / 1024))
awk -v one="$one" -v all="$all" -v pandas="$pandas" -v n="$processors" 'BEGIN {
    printf "speed-up with %d threads: %.2f; all threads %.2f times as fast as pandas\n", n, one / all, pandas / all }'
