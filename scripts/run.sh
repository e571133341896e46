#!/usr/bin/env bash
# Sets everything up, builds the program, installs it into the user's own prefix (~/.local) and
# starts the installed program; its desktop entry makes it the handler of zuvodazi:// links.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${LURDEK_BUILD_DIR:-$root/build}"
prefix="$HOME/.local"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$(nproc)" --target lurdek-ai
cmake --install "$build_dir" --prefix "$prefix"

# The desktop database maps the link scheme to the installed entry; the icon cache finds the icons.
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$prefix/share/applications" || true
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache --quiet --force --ignore-theme-index "$prefix/share/icons/hicolor" || true
fi

exec "$prefix/bin/lurdek-ai" "$@"
