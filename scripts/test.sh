#!/usr/bin/env bash
# Sets everything up and runs every test: formatting, the unit tests plain and sanitized,
# the GUI tests and the end-to-end tests. The last lines are CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh

bash scripts/check-format.sh

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLURDEK_SANITIZE=ON -DLURDEK_BUILD_GUI=OFF \
  -DLURDEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L unit --output-on-failure -j"$jobs"

# The unit tests once more for an operator's own trusted domain: nothing may depend on the default one.
cmake -S . -B build-domain -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLURDEK_TRUSTED_DOMAIN=kunden.example.org \
  -DLURDEK_BUILD_GUI=OFF -DLURDEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-domain -j"$jobs"
echo "== unit tests with the trusted domain kunden.example.org"
ctest --test-dir build-domain -L unit --output-on-failure -j"$jobs"

# Fuzzing: every target of fuzz/ for a short fixed time (clang, ASan+UBSan, build-fuzz/); any finding fails.
echo "== fuzz targets, 15 s each"
bash fuzz/campaign.sh --time 15

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
echo "== all tests (unit, gui, e2e)"
ctest --test-dir build --output-on-failure -j"$jobs" "$@"
