#!/usr/bin/env bash
# Builds quorvel and runs it on a ready-made sample drive C: (quorvel --demo).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/ensure-packages.sh" cmake ninja-build g++ libgtest-dev libgmock-dev \
  libbenchmark-dev libncurses-dev
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target quorvel >/dev/null
exec "$build/quorvel" --demo "$@"
