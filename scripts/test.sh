#!/usr/bin/env bash
# Set-up, the optimized build (which must compile without a warning, as every
# build type), the sanitizer build and the whole test suite on it; at the end
# the slowest tests and the number of cases run, so a slow test is seen the
# day it appears and a case that stops running is seen too.
#   SV_RELEASE_TESTS=ON  also builds the test programs in the optimized tree
#                        (scripts/lib/release_tree.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/release_tree.sh"
"$root/scripts/setup.sh"
phase=$SECONDS
build_release_tree
release_time=$((SECONDS - phase)); phase=$SECONDS
"$root/scripts/build.sh" "$root/build/asan" Debug -DSV_SANITIZE=ON
asan_time=$((SECONDS - phase)); phase=$SECONDS
# test_report <build dir>: the ten slowest CTest tests and the ten slowest
# cases with their times, and the cases run against the cases the test
# programs hold (each program lists its own). Fails when a program ran
# fewer cases than it holds, or when none ran at all.
test_report() {
  local build=$1 reports=$1/test-reports
  echo
  echo "The ten slowest tests:"
  grep -o '<testcase [^>]*' "$reports/ctest.junit" 2>/dev/null |
    sed -n 's/^<testcase name="\([^"]*\)".* time="\([^"]*\)".*/\2 \1/p' |
    sort -rn | head -10 | awk '{ printf "  %8.1f s  %s\n", $1, $2 }'
  echo "The ten slowest cases:"
  local xml
  for xml in "$reports"/*.xml; do
    [ -e "$xml" ] || continue
    grep -o '<testcase [^>]*' "$xml" |
      sed -n 's/^<testcase name="\([^"]*\)".* time="\([^"]*\)".* classname="\([^"]*\)".*/\2 \3.\1/p'
  done | sort -rn | head -10 | awk '{ printf "  %8.3f s  %s\n", $1, $2 }'

  # Cases run, per program: every <testcase> a whole run reported (a
  # program's shards report as <program>.<i>.xml), skipped ones apart.
  local failed=0 total=0 skipped=0 held=0 list program exe ran holds
  for list in "$build"/test-programs/*.txt; do
    [ -e "$list" ] || continue
    program=$(basename "$list" .txt)
    exe=$(cat "$list")
    holds=$("$exe" --gtest_list_tests 2>/dev/null | grep -c '^  ' || true)
    # Cases run one by one are CTest tests "<program>:<case>".
    ran=$(grep -oE "<testcase name=\"$program:[^\"]*\"[^>]* status=\"(run|fail)\"" "$reports/ctest.junit" 2>/dev/null |
          grep -c . || true)
    for xml in "$reports/$program.xml" "$reports/$program".[0-9]*.xml; do
      [ -e "$xml" ] || continue
      ran=$((ran + $(grep -c '<testcase ' "$xml" || true)))
      skipped=$((skipped + $(grep -c '<testcase [^>]*result="skipped"' "$xml" || true)))
    done
    total=$((total + ran))
    held=$((held + holds))
    if [ "$ran" -ne "$holds" ]; then
      echo "$program ran $ran of its $holds cases" >&2
      failed=1
    fi
  done
  echo "Cases run: $total of the $held the test programs hold ($skipped skipped)."
  [ "$total" -gt 0 ] || failed=1
  return $failed
}

# A small quarantine: freed memory is reused sooner, so a process touches
# fewer fresh pages, whose faults are dear on a virtual machine (the
# database tests took 13 % less processor time); a use after free is still
# caught while the block waits among the last 16 MB freed.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$root/build/asan"
# Each test program writes its cases' report there (cmake/SvTargets.cmake).
rm -rf test-reports
mkdir -p test-reports
status=0
# At most four tests at a time: past that, starting processes and touching
# fresh memory cost every running test more than the extra test gains. On
# 8 cores the same run took 450 s and 3,496 processor-seconds with 8 tests
# at a time, 407 s and 2,915 with 6, 397 s and 2,266 with 4.
# SV_TEST_JOBS sets another number.
cores=$(nproc)
jobs=${SV_TEST_JOBS:-$((cores < 4 ? cores : 4))}
# A test that fails is run once more: LeakSanitizer's own tracer can die at
# a process's exit under load (seen once in a run whose every case passed).
# Both runs stand in the output, so a flaky test is still seen; one that
# fails twice fails the suite.
ctest --output-on-failure --no-tests=error -j"$jobs" --timeout 600 --repeat until-pass:2 \
  --output-junit "$root/build/asan/test-reports/ctest.junit" || status=$?
test_report "$root/build/asan" || status=$?
echo "Times: the optimized build ${release_time} s, the sanitizer build ${asan_time} s, the tests $((SECONDS - phase)) s."
exit $status
