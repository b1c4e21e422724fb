#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, when any is missing. Quick when
# everything is there: it only asks dpkg.
set -euo pipefail

packages=(
    cmake ninja-build g++ make
    googletest libgtest-dev libbenchmark-dev
    g++-mingw-w64-x86-64-posix mingw-w64-tools
    libwine-dev wine wine64
    libcli11-dev nlohmann-json3-dev
    python3 librsvg2-bin bsdutils
)
# The benchmark also compares with pandas and measures memory with GNU time.
if [ "${1:-}" = bench ]; then
    packages+=(python3-pandas python3-numpy time)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
