#!/usr/bin/env bash
# Sets everything up, builds the program, registers it for its link scheme and starts it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${LURDEK_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$(nproc)" --target lurdek-ai

binary="$build_dir/app/lurdek-ai"
# The desktop entry makes the built program the handler of zuvodazi:// links.
bash "$root/scripts/install-desktop-entry.sh" "$binary"

exec "$binary" "$@"
