#!/usr/bin/env bash
# Benchmark of the engine's online backup and validation: makes a product
# database of about the given size on a fresh demo machine (its tables made
# through the engine's driver, as the install makes them), then times side by
# side a plain copy of the database's own files, dbbackup of the quiet
# database and of the database in use, and dbvalid, each with its ratio to
# the plain copy. Not a test. Every timed run must have done its work (exit
# code, a new and complete copy, a report of this run); the benchmark fails
# otherwise. With BENCH_PLAIN_TYPES=1 the benchmark's tables are made past the
# driver with PostgreSQL's own varchar and text (case counts), to compare
# with the engine's case-blind character types. The DBA password is the
# machine's (its secrets store), on no command line.
#   scripts/bench-dbbackup.sh [size in MB, default 1024] [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib/bench.sh"
size_mb=${1:-1024}
build=${2:-$bench_default_build}
bench_require_built "$build" svmachine dbsrv7 dbinit dbbackup dbvalid bench_dba_passfile
command -v bc >/dev/null || { echo "bc is missing" >&2; exit 2; }
pgbin=${SV_PG_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)}

bench_workdir dbbackup
fail() { echo "bench-dbbackup: $*" >&2; exit 1; }

machine=$work/machine
"$build/bin/svmachine" create "$machine" "$root/machines/demo" >/dev/null
export SV_MACHINE=$machine SV_CWD='d:\sqlany\win32'
bench_dba_login "$build"

# The benchmark's tables beside the product's, made by the same script run.
schema=$work/schema.sql
cp "$root/machines/schemas/04.04.04.02.sql" "$schema"  # written whole: it needs no chain
bench_tables=$(cat <<'EOF'

CREATE TABLE vorn.BenchBox (
    BoxID            integer     NOT NULL,
    Owner            varchar(64) NOT NULL,
    PRIMARY KEY (BoxID ASC)
)
go
CREATE UNIQUE INDEX XAK1BenchBox ON vorn.BenchBox (Owner ASC)
go
CREATE TABLE vorn.BenchMessage (
    MessageID        bigint      NOT NULL,
    BoxID            integer     NOT NULL,
    Subject          varchar(80) NOT NULL,
    Body             long varchar NOT NULL,
    PRIMARY KEY (MessageID ASC),
    FOREIGN KEY BenchBox (BoxID) REFERENCES vorn.BenchBox (BoxID)
)
go
EOF
)
[[ -n ${BENCH_PLAIN_TYPES:-} ]] || printf '\n%s\n' "$bench_tables" >>"$schema"
"$build/bin/svmachine" database "$schema" >/dev/null

bench_start_engine "$build" "$work"
header() { head -c 4096 "$1" | tr -d '\0' | sed -n 's/^database=//p'; }
dbfile=$(find "$machine/drives/D" -ipath '*/orvane/database/vorndat1.db' | head -1)
db=$(header "$dbfile")
sql() { "$pgbin/psql" -X -q -h "$socket" -U sqlany_engine -d "$db" -v ON_ERROR_STOP=1 "$@"; }

# About 1 KB a row.
rows=$((size_mb * 1024 * 1024 / 1200))
if [[ -n ${BENCH_PLAIN_TYPES:-} ]]; then
  sql -c "$(printf '%s\n' "$bench_tables" | sed -e 's/^go$/;/' -e 's/long varchar/text/' \
              -e 's/FOREIGN KEY BenchBox/FOREIGN KEY/' -e 's/ ASC)/)/')
          ALTER TABLE vorn.benchbox OWNER TO vorn; ALTER TABLE vorn.benchmessage OWNER TO vorn;"
fi
echo "Generating about $size_mb MB ($rows rows) in database $db${BENCH_PLAIN_TYPES:+ (PostgreSQL types)}"
sql -c "ALTER TABLE vorn.benchmessage ALTER body SET STORAGE EXTERNAL;
        INSERT INTO vorn.benchbox SELECT g, 'Owner ' || g FROM generate_series(1, 1000) g;
        INSERT INTO vorn.benchmessage SELECT g, 1 + g % 1000, 'Message ' || g, repeat(md5(g::text), 30)
          FROM generate_series(1, $rows) g;
        CHECKPOINT;"
oid=$(sql -At -c "SELECT oid FROM pg_database WHERE datname = current_database()")
files=$machine/engine/cluster/base/$oid
bytes=$(du -sb "$files" | cut -f1)
echo "Database files: $((bytes / 1024 / 1024)) MB"

now() { date +%s.%N; }
bench_plain_copy "$files" "$work"

# One timed dbbackup into D:\Orvane\backup; then checks, outside the time,
# that it made a new copy holding every row. Sets elapsed.
previous_copy=
backup() {
  local label=$1 t0 t1 rc=0 copy_file copy_db n
  t0=$(now)
  "$build/bin/dbbackup" -c "$dba_login" -d -t -w -y -o 'D:\temp\backup.txt' \
    'D:\Orvane\backup' >"$work/dbbackup.out" 2>&1 || rc=$?
  sync; t1=$(now)
  elapsed=$(echo "$t1 - $t0" | bc)
  [[ $rc -eq 0 ]] || { cat "$work/dbbackup.out" >&2; fail "dbbackup, $label: exit code $rc"; }
  copy_file=$(find "$machine/drives/D" -ipath '*/orvane/backup/vorndat1.db' | head -1)
  [[ -n $copy_file ]] || fail "dbbackup, $label: no copy vorndat1.db"
  [[ -n $(find "$machine/drives/D" -ipath '*/orvane/backup/vornlog1.log') ]] ||
    fail "dbbackup, $label: no log vornlog1.log beside the copy"
  copy_db=$(header "$copy_file")
  # A copy of a database in use is a copy of the cluster with a server of its
  # own, which a connection to its file starts.
  local instance copy_socket=$socket
  instance=$(head -c 4096 "$copy_file" | tr -d '\0' | sed -n 's/^instance=//p')
  if [[ -n $instance ]]; then
    [[ $copy_db == "$db" && copy-$instance != "$previous_copy" ]] ||
      fail "dbbackup, $label: the copy is not a new copy of the cluster (\"$instance\")"
    "$build/bin/dbisqlc" -q -c "$dba_login;DBF=D:\\Orvane\\backup\\vorndat1.db" checkpoint ||
      fail "dbbackup, $label: the copy's server does not start"
    copy_socket=$machine/engine/copy-$instance/socket
  else
    [[ -n $copy_db && $copy_db != "$previous_copy" && $copy_db != "$db" ]] ||
      fail "dbbackup, $label: the copy is not a new database (\"$copy_db\")"
  fi
  n=$("$pgbin/psql" -X -At -h "$copy_socket" -U sqlany_engine -d "$copy_db" \
        -c "SELECT (SELECT count(*) FROM vorn.benchmessage) || '/' || (SELECT count(*) FROM vorn.benchbox)") ||
    fail "dbbackup, $label: the copy $copy_db cannot be read"
  [[ $n == "$rows/1000" ]] || fail "dbbackup, $label: the copy holds $n rows, not $rows/1000"
  previous_copy=${instance:+copy-$instance}
  previous_copy=${previous_copy:-$copy_db}
}

backup quiet
backup_s=$elapsed

# Again with another connection open on the database, as on a live server:
# timed only while that connection is there from start to end.
bench_hold "$pgbin/psql" "$db"
backup "in use"
busy_s=$elapsed
bench_holding "$pgbin/psql" "$db" || fail "the connection that holds the database in use ended during the run"
bench_release

find "$machine/drives/D" -iname dbvalidate.log -delete
report=$(dirname "$dbfile")/dbvalidate.log
rc=0
t0=$(now)
"$build/bin/dbvalid" -c "$dba_login;dbf=d:\\orvane\\database\\vorndat1.db" -f \
  -o 'D:\orvane\database\dbvalidate.log' >"$work/dbvalid.out" 2>&1 || rc=$?
t1=$(now)
valid_s=$(echo "$t1 - $t0" | bc)
case $rc in
  0) grep -q '^No errors reported' "$report" 2>/dev/null ||
       fail "dbvalid answered 0 without a report of this run saying \"No errors reported\"" ;;
  2) cat "$work/dbvalid.out" >&2; fail "dbvalid reported errors in the sound database" ;;
  *) cat "$work/dbvalid.out" >&2; fail "dbvalid could not run (exit code $rc)" ;;
esac

ratio() { echo "$1 / $copy_s" | bc -l; }
printf 'plain copy of the files: %8.2f s\n' "$copy_s"
printf 'dbbackup, quiet:         %8.2f s   ratio to the copy %6.2f\n' "$backup_s" "$(ratio "$backup_s")"
printf 'dbbackup, in use:        %8.2f s   ratio to the copy %6.2f\n' "$busy_s" "$(ratio "$busy_s")"
printf 'dbvalid:                 %8.2f s   ratio to the copy %6.2f (No errors reported)\n' \
  "$valid_s" "$(ratio "$valid_s")"
