#!/usr/bin/env bash
# Runs a fuzz target with libFuzzer under AddressSanitizer and UBSan (leak detection on).
#
#   scripts/fuzz.sh [csv|component] [seconds]      (default csv, 60 seconds)
#
# csv fuzzes the CSV parser, component the analysis object over containers built from the bytes.
# New inputs go to build/fuzz/corpus-<target>; a crash leaves its input in build/fuzz/ as crash-*.
# Add a crashing input to fuzz/corpus/<target> once it is fixed, so that every test run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=csv
case "${1:-}" in
csv | component) target=$1; shift ;;
esac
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
cmake --build "$build" --target "${target}_fuzz"
mkdir -p "$build/corpus-$target"
cd "$build"
ASAN_OPTIONS=detect_leaks=1 "./fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 \
    "corpus-$target" "$root/fuzz/corpus/$target"
