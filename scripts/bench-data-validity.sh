#!/usr/bin/env bash
# Benchmark of the wizard's data validity check (step 12): makes a fresh demo
# server whose product database is at a release with the baselines'
# population (about 1 GB by default), starts its engine service, then times
# side by side a plain copy of the database's own files and the check as
# step 12 runs it (the wizard's own sequence through the built libraries, on
# a window that only records), while another connection keeps the database
# in use as the server's services do. Prints each phase, the whole and
# their ratios to the plain copy. Not a test; the benchmark fails unless the
# check passed and left nothing of its trial behind.
#   scripts/bench-data-validity.sh [population, default 220000] [release, default 03.03.06.02] [build dir, default build/release]
# BENCH_QUIET=1 runs the check without the other connection.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/bench.sh"
population=${1:-220000}
release=${2:-03.03.06.02}
build=${3:-$bench_default_build}
bench_require_built "$build" svmachine dbsrv7 readystep_data_check_timing
command -v bc >/dev/null || { echo "bc is missing" >&2; exit 2; }
pgbin=${SV_PG_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)}

bench_workdir data-validity
fail() { echo "bench-data-validity: $*" >&2; exit 1; }

machine=$work/machine
"$build/bin/svmachine" create "$machine" "$root/machines/demo" >/dev/null
export SV_MACHINE=$machine SV_CWD='d:\sqlany\win32'
echo "Generating the product database at $release with $population mailboxes"
"$build/bin/svmachine" database "$release" --population "$population" >/dev/null
# The installed release, which the trial upgrade starts from.
"$build/bin/svmachine" reg add 'HKLM\SOFTWARE\Orvane\ZELK' /v Version /t REG_SZ /d "$release" /f >/dev/null

# The engine service as the server runs it (its image path of the registry).
bench_start_engine "$build" "$work"
header() { head -c 4096 "$1" | tr -d '\0' | sed -n 's/^database=//p'; }
dbfile=$(find "$machine/drives/D" -ipath '*/orvane/database/vorndat1.db' | head -1)
db=$(header "$dbfile")
sql() { "$pgbin/psql" -X -q -h "$socket" -U sqlany_engine -d "$db" -v ON_ERROR_STOP=1 "$@"; }
sql -c "CHECKPOINT"
oid=$(sql -At -c "SELECT oid FROM pg_database WHERE datname = current_database()")
files=$machine/engine/cluster/base/$oid
bytes=$(du -sb "$files" | cut -f1)
echo "Database files: $((bytes / 1024 / 1024)) MB"

bench_plain_copy "$files" "$work"

# Another connection on the database from start to end, as on a live server.
[[ -n ${BENCH_QUIET:-} ]] || bench_hold "$pgbin/psql" "$db"
state="in use (another connection open)"
[[ -z ${BENCH_QUIET:-} ]] || state=quiet
echo "Timing the check as step 12 runs it, the database $state, against the plain copy of its files"

rc=0
"$build/bin/readystep_data_check_timing" >"$work/timing.out" 2>"$work/timing.err" || rc=$?
if [[ -n $holder ]]; then
  bench_holding "$pgbin/psql" "$db" || fail "the connection that holds the database in use ended during the check"
  bench_release
fi

seconds() { awk -v e="$1" '$1 == e { print $3 }' "$work/timing.out"; }
ratio() { echo "$1 / $copy_s" | bc -l; }
row() {
  local s=${2:-}
  if [[ -z $s ]]; then printf '%-34s %8s\n' "$1" "not run"; return; fi
  printf '%-34s %8.2f s   ratio to the copy %6.2f\n' "$1" "$s" "$(ratio "$s")"
}
printf '%-34s %8.2f s\n' "plain copy of the files" "$copy_s"
row "repair pass (UpdateDatabase)" "$(seconds UpdateDatabase)"
row "copy (BackupDatabaseFileA)" "$(seconds BackupDatabaseFileA)"
row "trial upgrade (UpgradeDatabase)" "$(seconds UpgradeDatabase)"
row "removal (DeleteDSNandBackupFiles)" "$(seconds DeleteDSNandBackupFiles)"
row "validation (ValidateDatabase)" "$(seconds ValidateDatabase)"
row "whole check" "$(awk '$1 == "whole" { print $2 }' "$work/timing.out")"
grep "^result " "$work/timing.out" | head -1

[[ $rc -eq 0 ]] || fail "the check did not pass (exit code $rc)"
# Nothing of the trial left: its data source, its files, its database.
[[ -z $(find "$machine/drives/D" -ipath '*/orvane/backup/vorndat1.db' -o -ipath '*/orvane/backup/vornlog1.log') ]] ||
  fail "the temporary copy's files are left"
grep -qi 'UpgradeDSN' "$machine"/odbc*.ini 2>/dev/null && fail "the data source UpgradeDSN is left"
left=$(sql -At -c "SELECT count(*) FROM pg_database WHERE datname LIKE '$(printf %s "${db:0:40}" | sed "s/'/''/g")\\_bk\\_%'")
[[ $left == 0 ]] || fail "$left copy database(s) left"
[[ -z $(find "$machine/engine" -maxdepth 1 -name 'copy-*') ]] || fail "the copy of the cluster is left"
