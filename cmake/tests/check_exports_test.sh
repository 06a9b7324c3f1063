#!/usr/bin/env bash
# check_exports.sh against the fixture library's known exports: one table a
# case, with the exit code and the line of the report each must give.
#   check_exports_test.sh <check_exports.sh> <libcheck_exports_fixture.so>
set -uo pipefail
check=$1 lib=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the fixture exports, as a table lists it.
complete='# the fixture
1 FixtureOpen

2 FixtureCount(int*)
3 CFixtureSession::*
4 CFixtureSessionPool::Size()'

# name | table | exit code | a line the report must hold
cases=(
  "every name once|$complete|0|^exports of libcheck_exports_fixture.so match"
  "members named one by one|1 FixtureOpen
2 FixtureCount(int*)
3 CFixtureSession::Open()
4 CFixtureSession::Close(int*)
5 CFixtureSessionPool::Size()|0|match"
  "a class that is gone|$complete
5 CFixtureGone::*|1|^CFixtureGone::\\*\$"
  "a C name that is gone|$complete
5 FixtureClose|1|^FixtureClose\$"
  "a C++ name with a '*' that is gone|$complete
5 FixtureGone(int*)|1|^FixtureGone\\(int\\*\\)\$"
  "a name the table lacks|2 FixtureCount(int*)
3 CFixtureSession::*
4 CFixtureSessionPool::Size()|1|^FixtureOpen\$"
  "a wildcard excuses no class named like it|1 FixtureOpen
2 FixtureCount(int*)
3 CFixtureSession::*|1|^CFixtureSessionPool::Size\\(\\)\$"
)

failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r -d '' name table code line <<< "$c"
  line=${line%$'\n'}
  printf '%s\n' "$table" >"$work/table"
  out=$("$check" "$lib" "$work/table" 2>&1)
  rc=$?
  if [[ $rc != "$code" ]] || ! grep -q -E -- "$line" <<< "$out"; then
    echo "FAILED: $name: exit code $rc (want $code), report:"
    echo "$out" | sed 's/^/  /'
    echo "  (want a line matching: $line)"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done
exit $((failures > 0))
