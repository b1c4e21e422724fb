#!/usr/bin/env bash
# Runs every test of both builds: the unit tests natively under the sanitizers (with the fault
# sweep, the thread test and the replays of the fuzz corpora), the same unit tests under
# ThreadSanitizer, then the unit tests and the script-host tests under Wine against the registered
# DLLs. Ends with the figures that the tests print.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"

"$root/scripts/build.sh" native
(cd "$root/build/native" && ctest --output-on-failure --timeout 600)

"$root/scripts/build.sh" tsan
(cd "$root/build/tsan" && ctest --output-on-failure --timeout 600)

"$root/scripts/build.sh" windows
(cd "$root/build/windows" && ctest --output-on-failure --timeout 900)

# The figures, from each build's test log: "<build> <test>: <line>".
figures() {
    awk -v build="$1" '
        / Testing: / { test = $3 }
        /^(fault sweep|threads|apartments|memory|cases from VBScript|bad input):/ || / inputs replayed, / {
            print build " " test ": " $0
        }' "$root/build/$1/Testing/Temporary/LastTest.log" | tr -d '\r'
}
echo
echo "Figures:"
for build in native tsan windows; do
    figures "$build"
done
