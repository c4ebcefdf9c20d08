#!/usr/bin/env bash
# Builds everything and runs the whole test suite (CTest).
# The build goes to build/, or to the directory in QUORVEL_BUILD_DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/ensure-packages.sh" cmake ninja-build g++ clang libgtest-dev libgmock-dev \
  libbenchmark-dev libncurses-dev libdtl-dev tmux python3 dosbox xvfb xdotool man-db qemu-system-x86 \
  mtools dosfstools fdisk lintian mandoc help2man
build="${QUORVEL_BUILD_DIR:-$top/build}"

# The folders include one another only downward (the README's layout section).
python3 "$top/tools/check_includes.py" "$top"

# Configures the build directory $1 with the settings that follow. A new one is made with Ninja;
# one made before (by the README's own cmake line, say) keeps its generator, which CMake refuses
# to change.
configure() {
  local directory=$1 generator=()
  shift
  [ -f "$directory/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$top" -B "$directory" "${generator[@]}" "$@" >/dev/null
}

configure "$build" -DBUILD_TESTING=ON -DQUORVEL_WERROR=ON
cmake --build "$build"

# Two more builds, so that every ordinary build stays free of warnings. clang, Release, built
# whole, runs its unit and scenario tests (the end-to-end runs belong to the main build), without
# the fuzz replays (they are sanitized in every build, and the main build has them). GCC at -O3
# builds the program as a release is built, without tests and with link-time optimisation: its
# -Wrestrict warnings about std::string come only there.
clang_build="$build-clang-release"
CXX=clang++ configure "$clang_build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DQUORVEL_WERROR=ON -DQUORVEL_LTO=OFF -DQUORVEL_FUZZ_TARGETS=OFF
cmake --build "$clang_build"
ctest --test-dir "$clang_build" --output-on-failure -j "$(nproc)" \
  -LE "e2e|dosbox|freedos|linux|install" >"$clang_build/ctest.log" 2>&1 ||
  { cat "$clang_build/ctest.log"; exit 1; }
grep -E "tests passed|tests failed" "$clang_build/ctest.log" | sed "s/^/clang++ Release: /"

CXX=g++ configure "$build-gcc-release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DQUORVEL_WERROR=ON
cmake --build "$build-gcc-release"

ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The same suite once more with the host code under AddressSanitizer and UndefinedBehaviorSanitizer,
# unoptimised, which compiles in a third of the time. QUORVEL.COM is not part of that build (its
# DOS tests ran above with the ordinary one), nor are the fuzz replays (they ran sanitized above).
sanitized="$build-sanitize"
configure "$sanitized" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON -DQUORVEL_WERROR=ON \
  -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ_TARGETS=OFF
cmake --build "$sanitized"
ctest --test-dir "$sanitized" --output-on-failure -j "$(nproc)"
