#!/usr/bin/env bash
# Builds quorvel and runs it on a ready-made sample drive C: (quorvel --demo).
# The build goes to build/, or to the directory in QUORVEL_BUILD_DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/ensure-packages.sh" cmake ninja-build g++ libncurses-dev libdtl-dev
build="${QUORVEL_BUILD_DIR:-$top/build}"
# A new build directory is made with Ninja and needs no test libraries; an existing one (from the
# README's own cmake line, say) keeps its generator and settings, as CMake refuses to change them.
configure=()
[ -f "$build/CMakeCache.txt" ] || configure=(-G Ninja -DBUILD_TESTING=OFF)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# One line to say what the wait is for; quiet while it works; the whole output when it fails.
echo "run-demo.sh: building quorvel in $build (about a minute the first time) ..."
if ! { cmake -S "$top" -B "$build" "${configure[@]}" && cmake --build "$build" --target quorvel; } \
  >"$log" 2>&1; then
  cat "$log" >&2
  echo "run-demo.sh: the build of quorvel failed (output above)" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
# Started by its path, quorvel names itself so in its closing hint.
exec "$build/quorvel" --demo "$@"
