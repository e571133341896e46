#!/usr/bin/env bash
# Sets everything up, builds the program, registers it for its link scheme and starts it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${LURDEK_BUILD_DIR:-$root/build}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$(nproc)" --target lurdek-ai

binary="$build_dir/app/lurdek-ai"
case "$binary" in
  *[\"\`\$\\]*)
    echo "run.sh: the build folder's path must not contain \", \`, \$ or \\: $binary" >&2
    exit 1
    ;;
esac

# The desktop entry makes the built program the handler of zuvodazi:// links.
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
entry="$applications/de.lurdek.ai.desktop"
while IFS= read -r line || [ -n "$line" ]; do
  if [[ "$line" == Exec=* ]]; then
    printf 'Exec="%s" %%u\n' "$binary"
  else
    printf '%s\n' "$line"
  fi
done <"$root/app/de.lurdek.ai.desktop" >"$entry.tmp"
mv "$entry.tmp" "$entry"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$applications" || true
fi

exec "$binary" "$@"
