#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh <dir> [Debug|Release|RelWithDebInfo|MinSizeRel] [cmake options...]
# Without a build type a new tree is Debug (the test tree) and an existing tree
# keeps the type it has. SV_JOBS sets the parallel jobs (default: every processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
type=
case "${1:-}" in
  Debug|Release|RelWithDebInfo|MinSizeRel) type=$1; shift ;;
esac
if [ -z "$type" ]; then
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
  type=${type:-Debug}
fi
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$dir" -j"${SV_JOBS:-$(nproc)}"
