#!/usr/bin/env bash
# The Debian package as CPack makes it: its name, control data and file list; then its binary,
# unpacked into a temporary root, in the end-to-end world (package_world.py).
# usage: check-deb.sh BUILD_DIR
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
work=$(mktemp -d /tmp/lurdek-deb.XXXXXX)
keep=0
trap '[ "$keep" -eq 1 ] || rm -rf "$work"' EXIT
fail() { echo "FAIL package_deb: $*"; keep=1; echo "kept in $work"; exit 1; }

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  fail "cpack failed: $(tail -n 15 "$work/cpack.log")"
fi
arch=$(dpkg --print-architecture)
deb="$work/out/lurdek-ai-desktop_0.1.0_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(cd "$work/out" && ls ./*.deb 2>/dev/null)"

control() { dpkg-deb -f "$deb" "$1"; }
[ "$(control Package)" = "lurdek-ai-desktop" ] || fail "Package is '$(control Package)'"
[ "$(control Version)" = "0.1.0" ] || fail "Version is '$(control Version)'"
[ "$(control Architecture)" = "$arch" ] || fail "Architecture is '$(control Architecture)'"
[ "$(control Maintainer)" = "Lurdek AI" ] || fail "Maintainer is '$(control Maintainer)'"
description=$(control Description | head -n 1)
[ "$description" = "Lurdek AI – eigenes Programmfenster zum Stavrik" ] || fail "Description is '$description'"
depends=$(control Depends)
# Computed from the binaries: the web view and toolkit libraries it links must be among them.
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libdbusmenu-glib4; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
echo "Depends: $depends"

# Every file of the package is one of the installed files, under /usr, and no other.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort >"$work/deb.files"
if ! diff -u "$here/installed-files.txt" "$work/deb.files"; then
  fail "the package's files are not the installed files"
fi
echo "files:"
sed 's|^|  /usr/|' "$work/deb.files"

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
[ -x "$work/root/usr/bin/lurdek-ai" ] || fail "the unpacked binary is missing"
[ -x "$work/root/usr/lib/lurdek-ai/lurdek-ai" ] || fail "the unpacked windowed program is missing"
bash "$here/check-front-libraries.sh" "$work/root/usr/bin/lurdek-ai" || fail "the packaged front binary links more"
grep -qx 'Exec=/usr/bin/lurdek-ai %u' "$work/root/usr/share/applications/de.lurdek.ai.desktop" ||
  fail "the packaged entry does not start /usr/bin/lurdek-ai with the link"

if ! bash "$here/../e2e/run-in-namespace.sh" /usr/bin/python3 "$here/package_world.py" --root "$work/root"; then
  fail "the unpacked program in the end-to-end world"
fi
echo "PASS package_deb"
