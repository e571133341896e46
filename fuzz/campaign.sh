#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each one, from its seeds in fuzz/corpus/.
#   bash fuzz/campaign.sh --time 15           every target for 15 s (the short run of scripts/test.sh)
#   bash fuzz/campaign.sh --runs 10000000     the long campaign: that many executions per target
# Options: --jobs N targets at once (default 1), --max-len N bytes per input (default libFuzzer's
# choice, 4096 for these seeds), --build DIR (default build-fuzz), then target names
# (default: every fuzz/*_fuzz.cpp). Fails when any target finds a crash, a leak or a timeout; the
# finding is kept in DIR/findings/NAME/. A summary line per target is added to DIR/fuzz-summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

limit=(-max_total_time=15)
jobs=1
build=build-fuzz
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --max-len) limit+=(-max_len="$2"); shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ "${#targets[@]}" -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
  done
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLURDEK_FUZZ=ON -DLURDEK_BUILD_GUI=OFF -DLURDEK_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j4 --target lurdek_fuzz_targets >/dev/null

build=$(cd "$build" && pwd)
echo "== $(date -u '+%F %T') ${limit[*]}, $jobs at once" >>"$build/fuzz-summary.txt"

# One target: a working corpus seeded from the repository's (new inputs stay out of the repository).
run_one() {
  local name=$1
  shift
  local work="$build/corpus/$name" findings="$build/findings/$name" log="$build/logs/$name.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  cp -n "$root/fuzz/corpus/$name"/* "$work"/ 2>/dev/null || true
  local status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$name" "$@" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" >"$log" 2>&1 || status=$?
  local runs seconds
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  seconds=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1 | awk '{print $5}')
  local found
  found=$(find "$findings" -type f | wc -l)
  local line="$name: ${runs:-?} executions in ${seconds:-?} s, $found findings, exit $status"
  echo "$line" | tee -a "$build/fuzz-summary.txt"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    tail -40 "$log" >&2
    return 1
  fi
}
export -f run_one
export build root

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "${limit[@]}"
