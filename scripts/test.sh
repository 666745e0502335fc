#!/bin/sh
# Installs what is needed, builds, and runs every test: the normal build, the
# sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer) and a short
# run of every fuzz target. Window tests start their own Xvfb.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh --test
unset DISPLAY
jobs=$(nproc)

echo "== normal build"
sh scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs")

echo "== sanitizer build"
sh scripts/build.sh build-asan -DKEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

echo "== fuzz smoke run"
CC=clang CXX=clang++ sh scripts/build.sh build-fuzz -DKEL_FUZZ=ON -DKEL_TESTS=OFF -DKEL_WERROR=OFF
for f in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="tests/fuzz/corpus/$name"
  mkdir -p "build-fuzz/corpus-$name"
  echo "-- $name"
  seeds=""
  [ -d "$corpus" ] && seeds="$corpus"
  if ! "$f" -max_total_time="${FUZZ_SECONDS:-20}" -rss_limit_mb=2048 -timeout=10 \
      "build-fuzz/corpus-$name" $seeds > "build-fuzz/$name.log" 2>&1; then
    tail -40 "build-fuzz/$name.log"
    echo "fuzz target $name failed"
    exit 1
  fi
  tail -1 "build-fuzz/$name.log"
done
echo "== all tests passed"
