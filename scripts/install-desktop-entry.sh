#!/usr/bin/env bash
# Installs the desktop entry that makes BINARY the handler of zuvodazi:// links for this user.
# usage: install-desktop-entry.sh BINARY   (into ${XDG_DATA_HOME:-~/.local/share}/applications)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
binary=${1:?usage: install-desktop-entry.sh BINARY}
case "$binary" in
  /*) ;;
  *) echo "install-desktop-entry.sh: the program's path must be absolute: $binary" >&2; exit 1 ;;
esac
case "$binary" in
  *[\"\`\$\\]*)
    echo "install-desktop-entry.sh: the program's path must not contain \", \`, \$ or \\: $binary" >&2
    exit 1
    ;;
esac
# Quoted only when the path needs it: xdg-open's own reading of Exec (without a desktop
# environment) takes the first word as it stands, quotes included.
case "$binary" in
  *[[:space:]\'\>\<\~\|\&\;\*\?\#\(\)]*) exec_line=$(printf 'Exec="%s" %%u' "$binary") ;;
  *) exec_line=$(printf 'Exec=%s %%u' "$binary") ;;
esac

applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
entry="$applications/de.lurdek.ai.desktop"
while IFS= read -r line || [ -n "$line" ]; do
  if [[ "$line" == Exec=* ]]; then
    printf '%s\n' "$exec_line"
  else
    printf '%s\n' "$line"
  fi
done <"$root/app/de.lurdek.ai.desktop" >"$entry.tmp"
mv "$entry.tmp" "$entry"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$applications" || true
fi
