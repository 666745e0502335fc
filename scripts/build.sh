#!/bin/sh
# Builds kel_cut in build/ (or in the folder given) with the options given after it.
set -e
cd "$(dirname "$0")/.."
dir=${1:-build}
[ $# -gt 0 ] && shift
cmake -S . -B "$dir" -DKEL_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
