#!/usr/bin/env bash
# Benchmark of the engine's driver against psqlODBC itself: on a fresh demo
# machine with the product database at its newest release and its engine
# running, inserts the given number of rows (default 10,000) into a fresh
# table of the product's kind with pyodbc, (a) by executemany with
# autocommit off and one commit at the end and (b) by fast_executemany
# (parameter arrays), each through the engine's driver (the machine's data
# source "vorn") and, side by side in the same run, through psqlODBC's own
# driver file, the one the engine's driver loads, on the same database;
# each the best of 3, the table emptied before each run. Prints each time
# and the ratio of the engine's driver to psqlODBC for (a) and (b) (goal: at
# most 1.3). Every timed run must have inserted every row, or the benchmark
# fails, naming the half that failed; the other halves are still measured.
# Not a test; run it on an optimized build. The DBA password is the
# machine's (its secrets store), on no command line.
#   scripts/bench-driver-rows.sh [rows, default 10000] [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/bench.sh"
rows=${1:-10000}
build=${2:-$bench_default_build}
bench_require_built "$build" svmachine dbsrv7 bench_dba_passfile
[[ -e $build/lib/libsqlany_odbc.so ]] || { echo "missing $build/lib/libsqlany_odbc.so: build first" >&2; exit 2; }
python=/usr/bin/python3
"$python" -c 'import pyodbc' 2>/dev/null || { echo "pyodbc is missing: run scripts/setup.sh" >&2; exit 2; }
# The psqlODBC the engine's driver loads (standin/sqlany/odbc/psqlodbc.cpp).
psqlodbc=
for candidate in "${SV_PSQLODBC:-}" /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so /usr/lib/odbc/psqlodbcw.so; do
  [[ -n $candidate && -e $candidate ]] && { psqlodbc=$candidate; break; }
done
[[ -n $psqlodbc ]] || { echo "no psqlodbcw.so: run scripts/setup.sh" >&2; exit 2; }

bench_workdir driver-rows
fail() { echo "bench-driver-rows: $*" >&2; exit 1; }

machine=$work/machine
"$build/bin/svmachine" create "$machine" "$root/machines/demo" >/dev/null
export SV_MACHINE=$machine SV_CWD='d:\sqlany\win32'
# The driver manager reads the machine's driver registration and data sources.
export ODBCSYSINI=$machine ODBCINI=$machine/odbc.user.ini
"$build/bin/svmachine" database 04.04.04.02 >/dev/null
bench_dba_login "$build"

bench_start_engine "$build" "$work"
dbfile=$(find "$machine/drives/D" -ipath '*/orvane/database/vorndat1.db' | head -1)
db=$(head -c 4096 "$dbfile" | tr -d '\0' | sed -n 's/^database=//p')
[[ -n $db ]] || fail "no product database behind $dbfile"

echo "Inserting $rows rows into database $db with pyodbc, side by side: psqlODBC ($psqlodbc) and the engine's driver"
"$python" "$root/scripts/lib/bench_driver_rows.py" "$rows" "$socket" "$db" "$psqlodbc" ||
  fail "the benchmark failed"
