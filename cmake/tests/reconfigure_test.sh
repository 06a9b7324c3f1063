#!/usr/bin/env bash
# A re-configure of an unchanged tree leaves nothing to build, and a changed
# export table still relinks its library: the project of reconfigure/, built
# on the build's helpers (cmake/SvTargets.cmake) in a tree of its own.
#   reconfigure_test.sh <source dir of the build>
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/cmake/tests/reconfigure/CMakeLists.txt" "$work/"
printf '1 FixtureOpen\n' >"$work/fixture.exports"
configure() {
  cmake -S "$work" -B "$work/build" -G Ninja -DSV_CMAKE_DIR="$root/cmake" \
    -DSV_FIXTURE_SOURCE="$root/cmake/tests/exports_fixture.cpp" >"$work/configure.out" ||
    { cat "$work/configure.out"; exit 1; }
}
configure
ninja -C "$work/build" >/dev/null

configure
plan=$(ninja -C "$work/build" -n)
grep -q '^ninja: no work to do' <<<"$plan" || { echo "a re-configure left work to do:"; echo "$plan"; exit 1; }

printf '1 FixtureOpen\n2 FixtureCount(int*)\n' >"$work/fixture.exports"
configure
plan=$(ninja -C "$work/build" -n)
grep -q 'Linking CXX shared library libfixture.so' <<<"$plan" ||
  { echo "a changed export table does not relink its library:"; echo "$plan"; exit 1; }
echo "a re-configure relinks only for a changed export table"
