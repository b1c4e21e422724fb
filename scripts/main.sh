#!/usr/bin/env bash
# The main job: builds the command-line program and runs it on the sample data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"
"$root/scripts/build.sh" release >/dev/null
"$root/build/release/cli/rivurorudo" "$root/samples/catchment.csv" "$@"
