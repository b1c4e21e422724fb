#!/usr/bin/env bash
# Runs every test of both builds: the unit tests natively under the sanitizers, then the same unit
# tests and the script-host tests under Wine against the registered DLLs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"

"$root/scripts/build.sh" native
(cd "$root/build/native" && ctest --output-on-failure --timeout 600)

"$root/scripts/build.sh" windows
(cd "$root/build/windows" && ctest --output-on-failure --timeout 900)
