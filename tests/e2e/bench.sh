#!/usr/bin/env bash
# Benchmarks in the end-to-end world (see README.md). Needs a build configured with
# -DLURDEK_BUILD_BENCHMARKS=ON (bench_check_address, minimal_webview) and root.
# usage: bench.sh BUILD_DIR [--count N] [--starts K] [--compare OTHER_BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: bench.sh BUILD_DIR [--count N] [--starts K]}" && pwd)
shift
for tool in app/lurdek-ai tests/e2e/bench_check_address tests/e2e/minimal_webview; do
  [ -x "$build/$tool" ] || { echo "missing $build/$tool (configure with -DLURDEK_BUILD_BENCHMARKS=ON)" >&2; exit 1; }
done
exec "$here/run-in-namespace.sh" /usr/bin/python3 "$here/bench.py" --build "$build" "$@"
