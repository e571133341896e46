#!/usr/bin/env bash
# Sets everything up, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ ! -x build/app/lurdek-ai ]; then
  echo "Lurdek AI: the program is not there yet; the libraries built."
  exit 0
fi
exec build/app/lurdek-ai "$@"
