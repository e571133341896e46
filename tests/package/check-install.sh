#!/usr/bin/env bash
# `cmake --install` into fresh prefixes: exactly the listed files, an entry that validates and
# starts the installed binary with the link, a front binary that links no GUI library, icons of
# their sizes, a valid AppStream file.
# usage: check-install.sh BUILD_DIR
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
work=$(mktemp -d /tmp/lurdek-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# The PNG's width and height from its header.
png_size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }

# A plain prefix, and one with a blank, which the Exec line must quote.
for prefix in "$work/plain" "$work/mit Leerzeichen"; do
  name=$(basename "$prefix")
  if ! cmake --install "$build" --prefix "$prefix" >"$work/$name.log" 2>&1; then
    fail "$name: cmake --install failed: $(tail -n 5 "$work/$name.log")"
    continue
  fi
  (cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/$name.files"
  if ! diff -u "$here/installed-files.txt" "$work/$name.files"; then
    fail "$name: the installed files are not the listed ones"
  fi

  entry="$prefix/share/applications/de.lurdek.ai.desktop"
  if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then
    fail "$name: desktop-file-validate: $out"
  fi
  field() { sed -n "s/^$1=//p" "$entry"; }
  expected_exec="$prefix/bin/lurdek-ai %u"
  [ "$name" = plain ] || expected_exec="\"$prefix/bin/lurdek-ai\" %u"
  [ "$(field Exec)" = "$expected_exec" ] || fail "$name: Exec is '$(field Exec)', not '$expected_exec'"
  [ "$(field MimeType)" = "x-scheme-handler/zuvodazi;" ] || fail "$name: MimeType is '$(field MimeType)'"
  [ "$(field Icon)" = "de.lurdek.ai" ] || fail "$name: Icon is '$(field Icon)'"
  [ "$(field StartupWMClass)" = "de.lurdek.ai" ] || fail "$name: StartupWMClass is '$(field StartupWMClass)'"

  # What a launcher runs for a link: the Exec line split as the desktop entry rules say.
  argv=$(python3 -c 'import shlex,sys; print("\n".join(shlex.split(sys.argv[1].replace("%u", "zuvodazi://anmeldung"))))' "$(field Exec)")
  [ "$argv" = "$prefix/bin/lurdek-ai"$'\n'"zuvodazi://anmeldung" ] || fail "$name: the Exec line runs: $argv"
  [ -x "$prefix/bin/lurdek-ai" ] || fail "$name: the binary is not executable"
  [ -x "$prefix/lib/lurdek-ai/lurdek-ai" ] || fail "$name: the windowed program is not executable"
  bash "$here/check-front-libraries.sh" "$prefix/bin/lurdek-ai" || fail "$name: the front binary links more"

  for size in 32 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/de.lurdek.ai.png"
    [ -f "$icon" ] && [ "$(png_size "$icon")" = "${size}x${size}" ] || fail "$name: icon $icon is not ${size}x${size}"
  done

  if ! out=$(appstreamcli validate --no-net "$prefix/share/metainfo/de.lurdek.ai.metainfo.xml" 2>&1); then
    fail "$name: appstreamcli validate: $out"
  fi
done

if [ "$failures" -eq 0 ]; then
  echo "PASS package_install"
  exit 0
fi
exit 1
