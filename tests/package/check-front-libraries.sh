#!/usr/bin/env bash
# The front binary hands a second start over before any GUI library could load: it may name only the C
# library, the loader and the C++ runtime. Prints the libraries it names, and "FAIL ..." for any other.
# usage: check-front-libraries.sh BINARY
set -uo pipefail
binary=$1
needed=$(readelf -d "$binary" 2>&1 | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ -n "$needed" ] || { echo "FAIL front: no libraries read from $binary"; exit 1; }
status=0
for library in $needed; do
  case "$library" in
    libc.so.* | libm.so.* | ld-linux*.so.* | libgcc_s.so.* | libstdc++.so.*) ;;
    *) echo "FAIL front: $binary names $library"; status=1 ;;
  esac
done
echo "front libraries:" $needed
exit "$status"
