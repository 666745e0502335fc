#!/bin/sh
# Installs what is needed, builds, and runs kel_cut with the arguments given.
# With no arguments and no display it shows the job instead: it makes a
# sample volume in a temporary folder and cuts it without a window.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target kel_cut kel_cut_sample
if [ $# -gt 0 ] || [ -n "${DISPLAY:-}" ]; then
  exec build/app/kel_cut "$@"
fi

demo=$(mktemp -d "${TMPDIR:-/tmp}/kel_cut_demo.XXXXXX")
trap 'rm -rf "$demo"' EXIT
echo "== No display: cutting a sample volume in $demo"
build/app/kel_cut_sample "$demo" 512 512 40
build/app/kel_cut --batch "$demo/data.vol" --slices 16
echo "== The sub-volumes and their info files:"
ls -l "$demo"
cat "$demo/data_0003.vol.info"
echo "== (The demo folder is removed; cut your own volume with"
echo "   build/app/kel_cut --batch VOLUME_FILE [--slices N], see --help.)"
