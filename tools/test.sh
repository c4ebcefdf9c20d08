#!/usr/bin/env bash
# Builds everything and runs the whole test suite (CTest).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/ensure-packages.sh" cmake ninja-build g++ clang libgtest-dev libgmock-dev \
  libbenchmark-dev libncurses-dev tmux python3 dosbox xvfb xdotool dosfstools mtools fdisk
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
