#!/usr/bin/env bash
# The build configures with SV_BUILD_TESTS=OFF, and such a tree builds no
# test program and nothing that needs GoogleTest.
#   without_tests_test.sh <source dir of the build>
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$root" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSV_BUILD_TESTS=OFF >"$work/configure.out" 2>&1 ||
  { cat "$work/configure.out"; exit 1; }
tests=$(ninja -C "$work" -t targets all | sed -n 's/^\(bin\/[^:]*_test\):.*/\1/p')
[[ -z $tests ]] || { echo "test programs in a tree without tests:"; echo "$tests"; exit 1; }
if grep -q -i 'gtest' "$work/build.ninja"; then
  echo "a tree without tests still uses GoogleTest:"
  grep -i -o '[^ ]*gtest[^ ]*' "$work/build.ninja" | sort -u | head
  exit 1
fi
echo "configured without tests: $(ninja -C "$work" -t targets all | grep -c '^bin/') programs, none a test"
