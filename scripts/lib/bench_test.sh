#!/usr/bin/env bash
# The benchmarks' shared checks (bench.sh): which trees they refuse, and a
# timed command that fails ends the benchmark instead of giving a time.
#   bench_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # <what> <wanted exit code> <wanted stderr (extended regex)> <script>
  local out rc
  out=$(root=$work bash -c "set -euo pipefail; . '$here/bench.sh'; $4" 2>&1)
  rc=$?
  if [[ $rc != "$2" ]] || ! grep -q -E -- "$3" <<<"$out"; then
    echo "FAILED: $1: exit code $rc (want $2), output: $out"
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}
mk() {  # <name> <cache lines>...
  local name=$1
  shift
  mkdir -p "$work/$name/bin"
  printf '#!/bin/sh\n' >"$work/$name/bin/prog" && chmod +x "$work/$name/bin/prog"
  printf '%s\n' "$@" >"$work/$name/CMakeCache.txt"
}
mk release 'CMAKE_BUILD_TYPE:STRING=Release' 'SV_SANITIZE:BOOL=OFF'
mk relwithdebinfo 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo'
mk minsizerel 'CMAKE_BUILD_TYPE:STRING=MinSizeRel' 'SV_SANITIZE:BOOL=OFF'
mk debug 'CMAKE_BUILD_TYPE:STRING=Debug' 'SV_SANITIZE:BOOL=OFF'
mk untyped 'CMAKE_BUILD_TYPE:STRING=' 'SV_SANITIZE:BOOL=OFF'
mk sanitized 'CMAKE_BUILD_TYPE:STRING=Release' 'SV_SANITIZE:BOOL=ON'
mkdir -p "$work/bare/bin"

for t in release relwithdebinfo minsizerel; do
  check "a $t tree is benchmarked" 0 '^done$' "bench_require_built '$work/$t' prog; echo done"
done
check "a Debug tree is refused" 2 'is a Debug build' "bench_require_built '$work/debug' prog; echo done"
check "a tree of no type is refused" 2 'is a unknown build' "bench_require_built '$work/untyped' prog"
check "a sanitized tree is refused" 2 'built with the sanitizers' "bench_require_built '$work/sanitized' prog"
check "a folder that is no tree is refused" 2 'is no build tree' "bench_require_optimized '$work/bare'"
check "a program missing is refused" 2 'missing .*/bin/other' "bench_require_built '$work/release' prog other"
check "the default tree is the one the README builds" 0 "^$work/build/release\$" 'echo "$bench_default_build"'

check "a timed command gives its seconds" 0 '^[0-9]*\.[0-9]+$' 'bench_elapsed s sleep 0.1; echo "$s"'
check "a timed command that fails ends the benchmark" 1 'the timed command failed \(exit code 3\)' \
  'bench_elapsed s sh -c "exit 3"; echo "went on with s=$s"'
check "a failed pipeline inside a timed function ends it" 1 'the timed command failed' \
  'g() { tar -cf - /nonexistent-folder 2>/dev/null | cat >/dev/null; }; bench_elapsed s g; echo "went on with s=$s"'
exit $((failures > 0))
