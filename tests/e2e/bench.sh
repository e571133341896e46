#!/usr/bin/env bash
# Benchmarks in the end-to-end world (see README.md). Needs a build configured with
# -DLURDEK_BUILD_BENCHMARKS=ON (bench_check_address, minimal_webview) and root.
# usage: bench.sh BUILD_DIR [--count N] [--starts K] [--compare OTHER_BUILD_DIR] [--gnome-web]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: bench.sh BUILD_DIR [--count N] [--starts K]}" && pwd)
shift
for tool in app/lurdek-ai tests/e2e/bench_check_address tests/e2e/minimal_webview; do
  [ -x "$build/$tool" ] || { echo "missing $build/$tool (configure with -DLURDEK_BUILD_BENCHMARKS=ON)" >&2; exit 1; }
done
# GNOME Web is only the memory rounds' third program: installed when asked for and missing.
for arg in "$@"; do
  if [ "$arg" = "--gnome-web" ] && ! command -v epiphany >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends epiphany-browser >/dev/null ||
      { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends epiphany-browser >/dev/null; }
  fi
done
exec "$here/run-in-namespace.sh" /usr/bin/python3 "$here/bench.py" --build "$build" "$@"
