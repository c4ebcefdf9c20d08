#!/usr/bin/env bash
# Builds everything and runs the whole test suite (CTest).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/ensure-packages.sh" cmake ninja-build g++ clang libgtest-dev libgmock-dev \
  libbenchmark-dev libncurses-dev tmux python3 dosbox xvfb xdotool
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The same suite once more with the host code under AddressSanitizer and UndefinedBehaviorSanitizer.
# QUORVEL.COM is not part of that build (its DOSBox test ran above with the ordinary one).
sanitized="$top/build-sanitize"
cmake -S "$top" -B "$sanitized" -G Ninja -DQUORVEL_SANITIZE=ON >/dev/null
cmake --build "$sanitized"
ctest --test-dir "$sanitized" --output-on-failure -j "$(nproc)"
