#!/usr/bin/env bash
# The maintainer build settings: what the Debian control field can carry is taken as "NAME <EMAIL>",
# anything else stops the configuration with a message naming the setting.
# usage: check-maintainer.sh
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d /tmp/lurdek-maintainer.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# name | e-mail | expected: the field, or the setting the message must name
cases=(
  "Lurdek AI|lurdek-ai@lurdek.de|Lurdek AI <lurdek-ai@lurdek.de>"
  "Jörg Müller-Lüdenscheidt|j.mueller+paket@pakete.example.org|Jörg Müller-Lüdenscheidt <j.mueller+paket@pakete.example.org>"
  "|paket@lurdek.de|LURDEK_PACKAGE_MAINTAINER_NAME"
  " Lurdek AI|paket@lurdek.de|LURDEK_PACKAGE_MAINTAINER_NAME"
  "Lurdek <AI>|paket@lurdek.de|LURDEK_PACKAGE_MAINTAINER_NAME"
  "Max, Moritz|paket@lurdek.de|LURDEK_PACKAGE_MAINTAINER_NAME"
  "Lurdek AI|paket|LURDEK_PACKAGE_MAINTAINER_EMAIL"
  "Lurdek AI|paket@lurdek|LURDEK_PACKAGE_MAINTAINER_EMAIL"
  "Lurdek AI|pa ket@lurdek.de|LURDEK_PACKAGE_MAINTAINER_EMAIL"
  "Lurdek AI|<paket@lurdek.de>|LURDEK_PACKAGE_MAINTAINER_EMAIL"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name email expected <<<"$case"
  {
    echo "include(\"$here/../../cmake/package_maintainer.cmake\")"
    echo "lurdek_package_maintainer(field [==[$name]==] [==[$email]==])"
    echo 'message(STATUS "field=${field}")'
  } >"$work/case.cmake"
  out=$(cmake -P "$work/case.cmake" 2>&1)
  status=$?
  if [[ "$expected" == LURDEK_* ]]; then
    if [ "$status" -eq 0 ] || [[ "$out" != *"$expected"* ]]; then
      echo "FAIL maintainer '$name' '$email' was not refused naming $expected: $out"
      failures=$((failures + 1))
    fi
  elif [ "$status" -ne 0 ] || [[ "$out" != *"field=$expected"* ]]; then
    echo "FAIL maintainer '$name' '$email' did not give '$expected': $out"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "PASS package_maintainer"
exit $((failures > 0))
