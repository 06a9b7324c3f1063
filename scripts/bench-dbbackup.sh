#!/usr/bin/env bash
# Benchmark of the engine's online backup: makes a product database of about
# the given size on a fresh demo machine, then times side by side a plain copy
# of the database's own files and dbbackup of it, prints the ratio, and times
# dbvalid on it. Not a test.
#   scripts/bench-dbbackup.sh [size in MB, default 1024] [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-1024}
build=${2:-$root/build/release}
password=${BENCH_DBA_PASSWORD:-_jub24}   # the installed DBA password's default
for p in svmachine dbsrv7 dbinit dbbackup dbvalid; do
  [[ -x $build/bin/$p ]] || { echo "missing $build/bin/$p: build first" >&2; exit 2; }
done
# Figures of a Debug tree say nothing about the product: only optimized trees.
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
case $type in
  Release|RelWithDebInfo) ;;
  *) echo "$build is a ${type:-unknown} build: benchmark an optimized one (scripts/build.sh $build Release)" >&2
     exit 2 ;;
esac
pgbin=${SV_PG_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)}

work=$(mktemp -d /tmp/bench-dbbackup.XXXXXX)
chmod 755 "$work"
engine=
cleanup() {
  [[ -n $engine ]] && kill "$engine" 2>/dev/null && wait "$engine" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

machine=$work/machine
"$build/bin/svmachine" create "$machine" "$root/machines/demo" >/dev/null
export SV_MACHINE=$machine SV_CWD='d:\sqlany\win32'
"$build/bin/svmachine" database "$root/machines/schemas/03.03.06.02.sql" >/dev/null
"$build/bin/dbsrv7" -hvASANYs_SVDEMO01_SQLANY >"$work/engine.out" 2>&1 &
engine=$!
state=$machine/engine/state.ini
for _ in $(seq 600); do
  grep -q '^status=running' "$state" 2>/dev/null && break
  sleep 0.1
done
grep -q '^status=running' "$state" || { echo "the engine did not start" >&2; cat "$work/engine.out" >&2; exit 1; }
socket=$(sed -n 's/^socket=//p' "$state")
dbfile=$(find "$machine/drives/D" -ipath '*/orvane/database/vorndat1.db' | head -1)
db=$(head -c 4096 "$dbfile" | tr -d '\0' | sed -n 's/^database=//p')
sql() { "$pgbin/psql" -X -q -h "$socket" -U sqlany_engine -d "$db" -v ON_ERROR_STOP=1 "$@"; }

# About 1 KB a row, with a primary key index and a foreign key.
rows=$((size_mb * 1024 * 1024 / 1200))
echo "Generating about $size_mb MB ($rows rows) in database $db"
sql -c "CREATE TABLE bench_box (id int PRIMARY KEY, owner text NOT NULL);
        INSERT INTO bench_box SELECT g, 'owner ' || g FROM generate_series(1, 1000) g;
        CREATE TABLE bench_message (id bigint PRIMARY KEY, box int NOT NULL REFERENCES bench_box,
                                    body text NOT NULL);
        ALTER TABLE bench_message ALTER body SET STORAGE EXTERNAL;
        INSERT INTO bench_message SELECT g, 1 + g % 1000, repeat(md5(g::text), 30)
          FROM generate_series(1, $rows) g;
        CHECKPOINT;"
oid=$(sql -At -c "SELECT oid FROM pg_database WHERE datname = current_database()")
files=$machine/engine/cluster/base/$oid
bytes=$(du -sb "$files" | cut -f1)
echo "Database files: $((bytes / 1024 / 1024)) MB"

now() { date +%s.%N; }
sync
t0=$(now); cp -r "$files" "$work/plain-copy"; sync; t1=$(now)
copy_s=$(echo "$t1 - $t0" | bc)
rm -rf "$work/plain-copy"

backup() {
  local t0 t1
  t0=$(now)
  "$build/bin/dbbackup" -c "UID=dba;PWD=$password" -d -t -w -y -o 'D:\temp\backup.txt' 'D:\Orvane\backup' >/dev/null
  sync; t1=$(now)
  echo "$t1 - $t0" | bc
}
backup_s=$(backup)

# Again with another connection open on the database, as on a live server.
sql -c "SELECT pg_sleep(3600)" >/dev/null 2>&1 &
holder=$!
sleep 0.5
busy_s=$(backup)
kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null || true

t0=$(now)
"$build/bin/dbvalid" -c "uid=dba;pwd=$password;dbf=d:\\orvane\\database\\vorndat1.db" -f \
  -o 'D:\orvane\database\dbvalidate.log' >/dev/null || true
t1=$(now)
valid_s=$(echo "$t1 - $t0" | bc)
verdict=$(grep -c 'No errors reported' "$(find "$machine/drives/D" -iname dbvalidate.log | head -1)" || true)

printf 'plain copy of the files: %8.2f s\n' "$copy_s"
printf 'dbbackup, quiet:         %8.2f s   ratio to the copy %6.2f\n' "$backup_s" \
  "$(echo "$backup_s / $copy_s" | bc -l)"
printf 'dbbackup, in use:        %8.2f s   ratio to the copy %6.2f\n' "$busy_s" \
  "$(echo "$busy_s / $copy_s" | bc -l)"
printf 'dbvalid:                 %8.2f s (%s)\n' "$valid_s" \
  "$([[ $verdict -gt 0 ]] && echo 'No errors reported' || echo 'errors reported')"
