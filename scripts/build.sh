#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh <dir> [Debug|Release|RelWithDebInfo|MinSizeRel] [cmake options...]
# Without a build type a new tree is Debug (the test tree) and an existing tree
# keeps the type it has. SV_JOBS sets the parallel jobs (default: every processor).
# With ccache on the machine the compilers run through it (unless
# CMAKE_<LANG>_COMPILER_LAUNCHER says otherwise); without it they run plain.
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
cache=
if command -v ccache >/dev/null 2>&1; then
  cache=ccache
  # Paths inside the clone count relative to it, so a clone in another folder can hit too;
  # so does the build folder of a build with debug information (the sanitizer tree),
  # which only its objects' debug information names.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER-$cache}" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER-$cache}" "$@" >/dev/null
cmake --build "$dir" -j"${SV_JOBS:-$(nproc)}"
