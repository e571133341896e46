#!/usr/bin/env bash
# The Debian package as CPack makes it: its name, control data and file list, its changelog and
# copyright file, the binary's hardening, lintian's verdict; then its binary, unpacked into a
# temporary root, in the end-to-end world (package_world.py).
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
# The build's default maintainer (LURDEK_PACKAGE_MAINTAINER_NAME and _EMAIL).
[ "$(control Maintainer)" = "Lurdek AI <lurdek-ai@lurdek.de>" ] || fail "Maintainer is '$(control Maintainer)'"
description=$(control Description | head -n 1)
[ "$description" = "Lurdek AI – eigenes Programmfenster zum Stavrik" ] || fail "Description is '$description'"
# The long description says what the AppStream file's description says, paragraph by paragraph.
control Description | tail -n +2 >"$work/long-description"
if ! out=$(python3 "$here/same_description.py" "$here/../../app/de.lurdek.ai.metainfo.xml" "$work/long-description"); then
  fail "the long description is not the AppStream description: $out"
fi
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

doc="$work/root/usr/share/doc/lurdek-ai-desktop"
version=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version 2>&1)
[ "$version" = "0.1.0" ] || fail "the changelog's version is '$version'"
[ "$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Maintainer)" = "$(control Maintainer)" ] ||
  fail "the changelog's maintainer is not the package's"
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable: $(head -n 1 "$doc/copyright")"
for licence in LicenseRef-Lurdek-AI Expat; do
  grep -qx "License: $licence" "$doc/copyright" || fail "the copyright file has no licence text for $licence"
done

for binary in "$work/root/usr/bin/lurdek-ai" "$work/root/usr/lib/lurdek-ai/lurdek-ai"; do
  ! readelf -S -W "$binary" | grep -qF ' .comment ' || fail "$binary still has a .comment section"
  # The flags of Debian 12's dpkg-buildflags (hardening=+all): no control flow protection among them.
  if ! hardening=$(hardening-check --nocfprotection "$binary" 2>&1); then
    fail "hardening-check: $hardening"
  fi
  echo "$hardening"
done

# lintian: no error, no warning; each informational tag only with its reason below. Its English word
# list takes the German "Programm" and "Programms" for typos of "Program(s)": those words, only, stay.
german="the German word, not a typo"
declare -A accepted=([spelling-error-in-binary]=$german [spelling-error-in-description]=$german
  [typo-in-manual-page]=$german)
german_words=" Programm Programms "
command -v lintian >/dev/null || fail "lintian is missing (scripts/install-deps.sh installs it)"
lintian --no-cfg --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1
status=$?
echo "lintian (exit $status):"
sed 's|^|  |' "$work/lintian.txt"
while read -r level _ tag word _; do
  case "$level" in
    E: | W:) fail "lintian reports $level $tag" ;;
    I: | P: | X:)
      [ -n "${accepted[$tag]:-}" ] && [[ "$german_words" == *" $word "* ]] ||
        fail "lintian reports $level $tag $word, which has no reason to stay"
      echo "  stays: $tag $word: ${accepted[$tag]}" ;;
  esac
done <"$work/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian ended with status $status"

if ! bash "$here/../e2e/run-in-namespace.sh" /usr/bin/python3 "$here/package_world.py" --root "$work/root"; then
  fail "the unpacked program in the end-to-end world"
fi
echo "PASS package_deb"
