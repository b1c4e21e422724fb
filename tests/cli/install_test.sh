#!/usr/bin/env bash
# The install step: cmake --install puts the program, the component module and the samples into a
# prefix, and the installed program runs from there on the installed samples and prints what the
# program of the build prints. A Windows build's programs run through the given runner (Wine).
#
#   tests/cli/install_test.sh <builddir> <program of the build> [runner...]
set -euo pipefail
build=$1 built=$2
shift 2
runner=("$@")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
if [[ $built == *.exe ]]; then
    installed_program=$prefix/bin/rivurorudo.exe
    files=(bin/rivurorudo.exe bin/rivurorudo.dll bin/tsstore.dll)
else
    installed_program=$prefix/bin/rivurorudo
    files=(bin/rivurorudo lib/rivurorudo/librivurorudo.so)
fi
for file in "${files[@]}" share/rivurorudo/samples/catchment.csv share/rivurorudo/samples/make_catchment.py; do
    [ -f "$prefix/$file" ] || { echo "install: $file is missing"; exit 1; }
done
sample=$prefix/share/rivurorudo/samples/catchment.csv
installed=$(cd / && "${runner[@]}" "$installed_program" --min 6 --max 15 --format csv "$sample")
expected=$("${runner[@]}" "$built" --min 6 --max 15 --format csv "$sample")
rows=$(printf '%s\n' "$installed" | grep -c '^run0[1-5],' || true)
if [ "$rows" -ne 5 ] || [ "$installed" != "$expected" ]; then
    echo "install: the installed program printed:"
    printf '%s\n' "$installed"
    exit 1
fi
echo "install: the installed program scored $rows runs from $prefix, as the build's program does"
