#!/usr/bin/env bash
# Benchmark of tabulor's bulk load: on a fresh demo machine with the product
# database at its newest release and its engine running, loads a data file
# of the given number of rows (default 1,000,000) into a table of the
# product's kind with VXdb_BulkCopy (the engine's LOAD TABLE, counting the
# rows as a caller does) and, side by side in the same run, with COPY of the
# same file into the same table; prints both times and the ratio of the
# load to COPY (goal: at most 2). Every timed load must have loaded every
# row, or the benchmark fails. Not a test; run it on an optimized build.
# The DBA password is the machine's (its secrets store), on no command line.
#   scripts/bench-bulk-load.sh [rows, default 1000000] [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/bench.sh"
rows=${1:-1000000}
build=${2:-$bench_default_build}
bench_require_built "$build" svmachine dbsrv7 tabulor_bench
[[ -e $build/lib/libsqlany_odbc.so ]] || { echo "missing $build/lib/libsqlany_odbc.so: build first" >&2; exit 2; }

bench_workdir bulk-load
fail() { echo "bench-bulk-load: $*" >&2; exit 1; }

machine=$work/machine
"$build/bin/svmachine" create "$machine" "$root/machines/demo" >/dev/null
export SV_MACHINE=$machine SV_CWD='d:\sqlany\win32'
"$build/bin/svmachine" database 04.04.04.02 >/dev/null

bench_start_engine "$build" "$work"
dbfile=$(find "$machine/drives/D" -ipath '*/orvane/database/vorndat1.db' | head -1)
db=$(head -c 4096 "$dbfile" | tr -d '\0' | sed -n 's/^database=//p')
[[ -n $db ]] || fail "no product database behind $dbfile"
mkdir -p "$machine/drives/D/Data"

echo "Loading $rows rows into database $db, side by side: COPY of the file and VXdb_BulkCopy (each the best of 3)"
"$build/bin/tabulor_bench" "$rows" "$socket" "$db" 2>"$work/bench.err" ||
  { cat "$work/bench.err" >&2; fail "the benchmark failed"; }
