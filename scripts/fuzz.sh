#!/usr/bin/env bash
# Fuzzes the CSV parser with libFuzzer under AddressSanitizer and UBSan.
#
#   scripts/fuzz.sh [seconds]      (default 60)
#
# New inputs go to build/fuzz/corpus-csv; a crash leaves its input in build/fuzz/ as crash-*.
# Add a crashing input to fuzz/corpus/csv once it is fixed, so that every test run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}

"$root/scripts/setup.sh"
for package in clang libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$package" >/dev/null
    fi
done

build="$root/build/fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DRIVURORUDO_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target csv_fuzz
mkdir -p "$build/corpus-csv"
cd "$build"
./fuzz/csv_fuzz -max_total_time="$seconds" -max_len=4096 corpus-csv "$root/fuzz/corpus/csv"
