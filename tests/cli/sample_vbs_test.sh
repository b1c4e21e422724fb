#!/usr/bin/env bash
# The VBScript sample, run under Wine against the registered DLLs, prints the figures that the
# Windows program prints for the same file: the program's CSV becomes the script's expected
# lines, and tests/host/run-script compares them (numbers with a relative tolerance, the final DONE).
#
#   sample_vbs_test.sh <builddir> <rivurorudo.exe> <score_runs.vbs> <sample.csv>
set -euo pipefail
builddir=$1 program=$2 script=$3 sample=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$here/wine-cli" "$builddir" "$program" --min 6 --max 15 --format csv "$sample" >"$work/figures.csv"

# Each figure's code is the next *_code column; VBScript shows some codes by its own numbers.
awk -F, '
    function scriptNumber(code,    value, i, digit) {
        if (code == "0x80004001") return 445
        if (code == "0x80070057") return 5
        if (code == "0x8007000E") return 7
        value = 0
        for (i = 3; i <= length(code); i++) {
            digit = index("0123456789ABCDEF", substr(code, i, 1)) - 1
            value = value * 16 + digit
        }
        return value - 4294967296
    }
    NR == 1 { for (i = 1; i <= NF; i++) header[i] = $i; next }
    {
        for (i = 2; i <= NF; i++) {
            if (header[i] ~ /_code$/) continue
            for (k = i + 1; header[k] !~ /_code$/; k++) {}
            if ($k != "") print $1, header[i], "failed", scriptNumber($k)
            else print $1, header[i], $i
        }
    }
    END { print "DONE" }' "$work/figures.csv" >"$work/score_runs.expected"

if [ "$(wc -l <"$work/score_runs.expected")" -lt 10 ]; then
    echo "sample_vbs_test: the program printed no figures" >&2
    exit 1
fi
"$here/../host/run-script" "$builddir" "$script" "$work/score_runs.expected"
