#!/usr/bin/env bash
# Benchmark of the wizard's data validity check (step 12): makes a fresh demo
# server whose product database is at a release with the baselines'
# population (about 1 GB by default), starts its engine service, then times
# side by side a plain copy of the database's own files and the check as
# step 12 runs it (the wizard's own sequence through the built libraries, on
# a window that only records), while another connection keeps the database
# in use as the server's services do: first with the catalog views as they
# were before their names became svcompat.sa_name
# (standin/sqlany/tests/catalog_views_before.sql), then as they are. Prints
# each phase and the whole of both runs with their ratios to the plain copy,
# and the time of the schema steps' guard questions against the views as
# they were and as they are, beside them in the same database. Not a test;
# the benchmark fails unless each check passed and left nothing of its trial
# behind.
#   scripts/bench-data-validity.sh [population, default 220000] [release, default 03.03.06.02] [build dir, default build/release]
# BENCH_QUIET=1 runs the check without the other connection.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/bench.sh"
population=${1:-220000}
release=${2:-03.03.06.02}
build=${3:-$bench_default_build}
bench_require_built "$build" svmachine dbsrv7 readystep_data_check_timing schemora_guard_questions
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

# The catalog views as they were (names of citext, every lookup a scan of
# the catalog): the yardstick of the views' lookups, and of the check.
before_views=$root/standin/sqlany/tests/catalog_views_before.sql
as_admin() { PGOPTIONS="-c search_path=pg_catalog,public -c client_min_messages=warning" sql "$@"; }

# The schema steps' guard questions, each once, against the views as they
# are and beside them as they were (their own schemas, sv_before_sys and
# sv_before_dbo): five rounds, each timing both sets in turn (the mean of
# five passes of all of them on one connection), each set's best round
# kept, so that a slow spell of the machine weighs on both alike.
"$build/bin/schemora_guard_questions" | sed 's/$/;/' >"$work/guards.sql"
guards=$(wc -l <"$work/guards.sql")
sed -E 's/\b[sS][yY][sS]\./sv_before_sys./g; s/\b[dD][bB][oO]\./sv_before_dbo./g;
        s/\b(from|FROM) (sysobjects)\b/\1 sv_before_dbo.\2/g; s/\b(from|FROM) (sys[a-z]+)\b/\1 sv_before_sys.\2/g' \
  "$work/guards.sql" >"$work/guards-before.sql"
as_admin -f "$before_views"
guard_ms() {
  "$pgbin/pgbench" -n -f "$1" -t 5 -h "$socket" -U sqlany_engine "$db" 2>/dev/null |
    awk '/^latency average/ { print $4 }'
}
least() { if [[ -z $1 ]] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }
guards_now='' guards_before=''
for _ in 1 2 3 4 5; do
  now_ms=$(guard_ms "$work/guards.sql")
  before_ms=$(guard_ms "$work/guards-before.sql")
  [[ -n $now_ms && -n $before_ms ]] || fail "the guard questions did not run"
  guards_now=$(least "$guards_now" "$now_ms")
  guards_before=$(least "$guards_before" "$before_ms")
done
as_admin -c "DROP SCHEMA sv_before_sys, sv_before_dbo CASCADE"

# Another connection on the database from start to end, as on a live server.
[[ -n ${BENCH_QUIET:-} ]] || bench_hold "$pgbin/psql" "$db"
state="in use (another connection open)"
[[ -z ${BENCH_QUIET:-} ]] || state=quiet
echo "Timing the check as step 12 runs it, the database $state, against the plain copy of its files:"
echo "with the catalog views as they were, then as they are"

# Nothing of the trial left: its data source, its files, its database.
left_nothing() {
  [[ -z $(find "$machine/drives/D" -ipath '*/orvane/backup/vorndat1.db' -o -ipath '*/orvane/backup/vornlog1.log') ]] ||
    fail "the temporary copy's files are left"
  grep -qi 'UpgradeDSN' "$machine"/odbc*.ini 2>/dev/null && fail "the data source UpgradeDSN is left"
  local left
  left=$(sql -At -c "SELECT count(*) FROM pg_database WHERE datname LIKE '$(printf %s "${db:0:40}" | sed "s/'/''/g")\\_bk\\_%'")
  [[ $left == 0 ]] || fail "$left copy database(s) left"
  [[ -z $(find "$machine/engine" -maxdepth 1 -name 'copy-*') ]] || fail "the copy of the cluster is left"
}

# check <label>: the check once, its figures in timing.<label>.out; fails
# unless it passed and left nothing behind.
check() {
  local rc=0
  "$build/bin/readystep_data_check_timing" >"$work/timing.$1.out" 2>"$work/timing.$1.err" || rc=$?
  [[ $rc -eq 0 ]] || { cat "$work/timing.$1.err" >&2; fail "the check did not pass with the views $1 (exit code $rc)"; }
  left_nothing
}

sed 's/sv_before_sys/sys/g; s/sv_before_dbo/dbo/g' "$before_views" | as_admin -f -
check before
as_admin -f "$root/standin/sqlany/engine/compat_schema.sql"
check now
if [[ -n $holder ]]; then
  bench_holding "$pgbin/psql" "$db" || fail "the connection that holds the database in use ended during the check"
  bench_release
fi

seconds() { awk -v e="$2" '$1 == e { print $3 }' "$work/timing.$1.out"; }
whole() { awk '$1 == "whole" { print $2 }' "$work/timing.$1.out"; }
ratio() { echo "$1 / $copy_s" | bc -l; }
row() {
  local before=${2:-} now=${3:-}
  if [[ -z $before || -z $now ]]; then printf '%-34s %8s\n' "$1" "not run"; return; fi
  printf '%-34s %8.2f s (%6.2f)   %8.2f s (%6.2f)\n' "$1" "$before" "$(ratio "$before")" "$now" "$(ratio "$now")"
}
printf '%-34s %8.2f s\n' "plain copy of the files" "$copy_s"
printf '%-34s %-22s   %s\n' "(ratio to the copy)" "views as they were" "views as they are"
for phase in UpdateDatabase:"repair pass (UpdateDatabase)" BackupDatabaseFileA:"copy (BackupDatabaseFileA)" \
             UpgradeDatabase:"trial upgrade (UpgradeDatabase)" DeleteDSNandBackupFiles:"removal (DeleteDSNandBackupFiles)" \
             ValidateDatabase:"validation (ValidateDatabase)"; do
  row "${phase#*:}" "$(seconds before "${phase%%:*}")" "$(seconds now "${phase%%:*}")"
done
row "whole check" "$(whole before)" "$(whole now)"
grep "^result " "$work/timing.now.out" | head -1
printf '%-34s %8.2f ms as they were, %8.2f ms as they are: ratio %.3f\n' "the $guards guard questions" \
  "$guards_before" "$guards_now" "$(echo "$guards_now / $guards_before" | bc -l)"
