#!/usr/bin/env bash
# Builds everything and runs the whole test suite (CTest).
# The build goes to build/, or to the directory in QUORVEL_BUILD_DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/ensure-packages.sh" cmake ninja-build g++ clang libgtest-dev libgmock-dev \
  libbenchmark-dev libncurses-dev tmux python3 dosbox xvfb xdotool man-db qemu-system-x86 \
  mtools dosfstools fdisk
build="${QUORVEL_BUILD_DIR:-$top/build}"
cmake -S "$top" -B "$build" -G Ninja -DBUILD_TESTING=ON -DQUORVEL_WERROR=ON >/dev/null
cmake --build "$build"

# A second compiler and build type, so that every ordinary build stays free of warnings: clang
# Release is built whole and its unit and scenario tests run (the end-to-end runs belong to the
# main build).
clang_build="$build-clang-release"
CXX=clang++ cmake -S "$top" -B "$clang_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=ON -DQUORVEL_WERROR=ON >/dev/null
cmake --build "$clang_build"
ctest --test-dir "$clang_build" --output-on-failure -j "$(nproc)" -LE "e2e|dosbox|freedos|install" \
  >"$clang_build/ctest.log" 2>&1 || { cat "$clang_build/ctest.log"; exit 1; }
grep -E "tests passed|tests failed" "$clang_build/ctest.log" | sed "s/^/clang Release: /"

ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
