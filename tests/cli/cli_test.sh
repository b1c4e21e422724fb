#!/usr/bin/env bash
# The command-line program as its users run it: the measures of a CSV file, checked against the
# same formulas computed here independently (awk), JSON output, and its errors and exit codes.
#
#   tests/cli/cli_test.sh <sample.csv> <rivurorudo program> [arguments that run it...]
set -u
sample=$1
shift
program=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

check() {  # check <description> <condition...>
    local description=$1
    shift
    if "$@"; then
        passes=$((passes + 1))
    else
        echo "FAILED: $description"
        failures=$((failures + 1))
    fi
}

# The reference values: efficiency, r² and volume error (trapezoidal, times in days) of column 3
# against column 2, over every row.
reference=$(awk -F, '
    function days(y, m, d) {  # days since 0000-03-01 of a civil date
        if (m <= 2) { y--; m += 12 }
        return 365 * y + int(y / 4) - int(y / 100) + int(y / 400) + int((153 * (m - 3) + 2) / 5) + d - 1
    }
    NR == 1 { next }
    {
        split($1, d, /[-T:]/)
        t = days(d[1] + 0, d[2] + 0, d[3] + 0) + (d[4] * 60 + d[5]) / 1440
        n++; o[n] = $2; s[n] = $3; tm[n] = t; so += $2; ss += $3
    }
    END {
        mo = so / n; ms = ss / n
        for (i = 1; i <= n; i++) {
            sst += (o[i] - mo) ^ 2; sse += (o[i] - s[i]) ^ 2
            cov += (o[i] - mo) * (s[i] - ms); vs2 += (s[i] - ms) ^ 2
        }
        for (i = 2; i <= n; i++) {
            vo += (tm[i] - tm[i-1]) * (o[i] + o[i-1]) / 2
            vs += (tm[i] - tm[i-1]) * (s[i] + s[i-1]) / 2
        }
        printf "%.10g %.10g %.10g\n", 1 - sse / sst, cov * cov / (sst * vs2), (vo - vs) / vo * 100
    }' "$sample")
read -r efficiency determination volume <<<"$reference"

close_to() {  # close_to <actual> <expected>: relative tolerance 1e-5
    awk -v a="$1" -v e="$2" 'BEGIN { d = a - e; if (d < 0) d = -d; m = e < 0 ? -e : e; exit !(d <= 1e-5 * m + 1e-12) }'
}
field() {  # field <measure> <label> < table: the number after the label on the measure's line
    awk -v m="$1" -v l="$2" '$1 == m { for (i = 2; i < NF; i++) if ($i == l) { print $(i + 1); exit } }'
}

# ---- the table ----
"${program[@]}" "$sample" >"$work/table" 2>"$work/table.err"
status=$?
check "table run exits 0 (got $status: $(cat "$work/table.err"))" test "$status" -eq 0
check "efficiency $(field CoefficientOfEfficiency value <"$work/table") against $efficiency" \
    close_to "$(field CoefficientOfEfficiency value <"$work/table")" "$efficiency"
check "determination against $determination" \
    close_to "$(field CoefficientOfDetermination value <"$work/table")" "$determination"
check "volume error against $volume" close_to "$(field FitMeasureForVolume percent <"$work/table")" "$volume"
check "centroid times print as dates" grep -Eq '^CentroidCoordinatesForTS +observed +time [0-9]{4}-[0-9]{2}-[0-9]{2}T' "$work/table"

# ---- selectors by name give the same result ----
"${program[@]}" --observed observed --simulated simulated "$sample" >"$work/named" 2>&1
check "selectors by name" close_to "$(field CoefficientOfEfficiency value <"$work/named")" "$efficiency"
"${program[@]}" --observed nosuchseries "$sample" >"$work/unknown" 2>&1
check "an unknown series name fails the measure with E_INVALIDARG" \
    grep -Eq '^CoefficientOfEfficiency +failed 0x80070057' "$work/unknown"

# ---- JSON ----
"${program[@]}" --format json "$sample" >"$work/json" 2>&1
check "json exits 0" test $? -eq 0
check "json holds the efficiency" grep -Eq '"measure": "CoefficientOfEfficiency", "value": 0\.[0-9]+' "$work/json"
check "json reports failures with code and message" grep -q '"error": {"code": "0x' "$work/json"
check "json is closed" test "$(tail -n 1 "$work/json")" = "}"

# ---- errors ----
"${program[@]}" "$work/missing.csv" >/dev/null 2>"$work/missing.err"
status=$?
check "a missing file exits 1 (got $status)" test "$status" -eq 1
check "a missing file is named" grep -q "missing.csv" "$work/missing.err"

printf 'time,observed,simulated\n0,1,2\n1,abc,3\n' >"$work/bad.csv"
"${program[@]}" "$work/bad.csv" >/dev/null 2>"$work/bad.err"
status=$?
check "a bad file exits 1 (got $status)" test "$status" -eq 1
check "a bad file names line and column ($(cat "$work/bad.err"))" grep -q "line 3, column 2" "$work/bad.err"

"${program[@]}" --frobnicate "$sample" >/dev/null 2>&1
check "an unknown option exits 2" test $? -eq 2
"${program[@]}" --min abc "$sample" >/dev/null 2>&1
check "a threshold that is no number exits 2" test $? -eq 2
"${program[@]}" >/dev/null 2>&1
check "no file exits 2" test $? -eq 2
"${program[@]}" --help >"$work/help"
check "help exits 0 and shows usage" grep -q '^usage: rivurorudo' "$work/help"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
