#!/usr/bin/env bash
# Benchmark of the schema step of the oldest releases (02.01 to 03.03) on a
# populated product database: makes the 03.03.06.02 database of a fresh demo
# machine at two populations (every second mailbox has an e-mail account),
# runs the step on each, then again (the second run re-applies only the
# updates over every row, the account copy among them), and prints the
# seconds side by side with the ratio of the large to the small. A step that
# costs in proportion to its rows shows a time ratio near the ratio of the
# rows; one update per row of every row would show its square. Not a test;
# it refuses a tree that is not optimized and fails on a run that fails.
#   scripts/bench-schema-step.sh [small population, default 20000]
#                                [large population, default 200000] [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/bench.sh"
small=${1:-20000}
large=${2:-200000}
build=${3:-$bench_default_build}
bench_require_built "$build" svmachine dbsrv7 schemora_step_bench
command -v bc >/dev/null || { echo "bc is missing" >&2; exit 2; }

bench_workdir schema-step
stop_engine() {
  if [[ -n $engine ]]; then
    kill "$engine" 2>/dev/null || true
    wait "$engine" 2>/dev/null || true
  fi
  engine=
}
fail() { echo "bench-schema-step: $*" >&2; exit 1; }

# One population: its machine, its database, the engine serving it; the
# bench's line ("mailboxes M accounts A step S again T") in $work/result-N.
measure() {
  local population=$1 machine=$work/machine-$1
  "$build/bin/svmachine" create "$machine" "$root/machines/demo" >/dev/null
  export SV_MACHINE=$machine SV_CWD='d:\sqlany\win32'
  echo "Making the 03.03.06.02 database with $population mailboxes"
  "$build/bin/svmachine" database 03.03.06.02 --population "$population" >/dev/null
  bench_start_engine "$build" "$work"
  "$build/bin/schemora_step_bench" >"$work/result-$population" || fail "the step failed at population $population"
  local number='[0-9]+(\.[0-9]+)?'
  grep -q -E "^mailboxes $number accounts $number step $number again $number\$" "$work/result-$population" ||
    fail "the step gave no figures at population $population: $(head -c 200 "$work/result-$population")"
  stop_engine
  rm -rf "$machine"
}

measure "$small"
measure "$large"
read -r _ small_boxes _ small_accounts _ small_step _ small_again <"$work/result-$small"
read -r _ large_boxes _ large_accounts _ large_step _ large_again <"$work/result-$large"

ratio() { echo "$1 / $2" | bc -l; }
echo "The schema step of the oldest releases (UpgradeSchemaFrom020127) on the 03.03.06.02 database, run twice"
printf '%-28s %12s %12s %8s\n' "" "small" "large" "ratio"
printf '%-28s %12d %12d %8.2f\n' "mailboxes" "$small_boxes" "$large_boxes" "$(ratio "$large_boxes" "$small_boxes")"
printf '%-28s %12d %12d %8.2f\n' "e-mail accounts" "$small_accounts" "$large_accounts" \
  "$(ratio "$large_accounts" "$small_accounts")"
printf '%-28s %10.2f s %10.2f s %8.2f\n' "the step" "$small_step" "$large_step" "$(ratio "$large_step" "$small_step")"
printf '%-28s %10.2f s %10.2f s %8.2f\n' "the step again" "$small_again" "$large_again" \
  "$(ratio "$large_again" "$small_again")"
