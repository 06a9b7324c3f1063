# What the benchmark scripts share; sourced, not run. Each function ends the
# script with a message when it fails.

# The tree the README's commands build (scripts/test.sh, scripts/demo.sh):
# the benchmarks' default.
source "$(dirname "${BASH_SOURCE[0]}")/release_tree.sh"
bench_default_build=$release_tree

# bench_require_optimized <build dir>: figures of a Debug or a sanitized tree
# say nothing about the product, so only optimized trees are benchmarked.
bench_require_optimized() {
  local type sanitize
  [[ -r $1/CMakeCache.txt ]] || { echo "$1 is no build tree (scripts/build.sh $1 Release)" >&2; exit 2; }
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt")
  sanitize=$(sed -n 's/^SV_SANITIZE:[A-Z]*=//p' "$1/CMakeCache.txt")
  case $type in
    Release|RelWithDebInfo|MinSizeRel) ;;
    *) echo "$1 is a ${type:-unknown} build: benchmark an optimized one (scripts/build.sh $1 Release)" >&2
       exit 2 ;;
  esac
  case ${sanitize^^} in
    ON|TRUE|YES|Y|1) echo "$1 is built with the sanitizers: benchmark a tree without them" >&2; exit 2 ;;
  esac
}

# bench_require_built <build dir> <program>...: the tree is optimized and
# holds every program the benchmark runs.
bench_require_built() {
  local build=$1 p
  shift
  for p; do
    [[ -x $build/bin/$p ]] || { echo "missing $build/bin/$p: build first" >&2; exit 2; }
  done
  bench_require_optimized "$build"
}

# bench_elapsed <variable> <command>...: runs the command and sets the
# variable to its seconds; a command that fails ends the benchmark, with
# its exit code, instead of leaving a time of nothing.
bench_elapsed() {
  local name=$1 t0 t1 rc=0
  shift
  t0=$(date +%s.%N)
  "$@" || rc=$?
  t1=$(date +%s.%N)
  ((rc == 0)) || { echo "the timed command failed (exit code $rc): $*" >&2; exit 1; }
  printf -v "$name" '%s' "$(echo "$t1 - $t0" | bc)"
}

# bench_dba_login <build dir>: the engine administrator's login for the
# engine tools, its password read from the machine's secrets store (as the
# system reads it) into a password file of the work folder that only its
# owner may read; sets `dba_login` ("UID=<its user>"). The tools' engine
# client takes the password from that file when the connection string gives
# none, so it stands on no command line. Needs SV_MACHINE and `work`.
bench_dba_login() {
  local user
  user=$("$1/bin/bench_dba_passfile" "$work/dba.pgpass") || { echo "no password file for the DBA login" >&2; exit 1; }
  export PGPASSFILE=$work/dba.pgpass
  dba_login="UID=$user"
}

# bench_start_engine <build dir> <work dir>: starts the engine of the machine
# named by SV_MACHINE and waits until it runs; sets `engine` (its process,
# for the caller's clean-up) and `socket` (its socket folder).
bench_start_engine() {
  "$1/bin/dbsrv7" -hvASANYs_SVDEMO01_SQLANY >"$2/engine.out" 2>&1 &
  engine=$!
  local state=$SV_MACHINE/engine/state.ini
  for _ in $(seq 600); do
    grep -q '^status=running' "$state" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^status=running' "$state" || { echo "the engine did not start" >&2; cat "$2/engine.out" >&2; exit 1; }
  socket=$(sed -n 's/^socket=//p' "$state")
}

# bench_plain_copy <folder> <work dir>: times a plain copy of the folder's
# files (the yardstick of the database benchmarks); sets `copy_s`.
bench_plain_copy() {
  sync
  bench_elapsed copy_s bench_copy_synced "$1" "$2/plain-copy"
  rm -rf "$2/plain-copy"
}
bench_copy_synced() { cp -r "$1" "$2" && sync; }

# bench_hold <psql> <database>: another connection on the database (through
# `socket`) in a statement that lasts, as a live server's services keep
# theirs; waits until it is active; sets `holder` (its process).
bench_hold() {
  PGAPPNAME=bench-holder "$1" -X -q -h "$socket" -U sqlany_engine -d "$2" -c "SELECT pg_sleep(3600)" \
    >/dev/null 2>&1 &
  holder=$!
  for _ in $(seq 100); do bench_holding "$1" "$2" && return; sleep 0.1; done
  echo "the connection that holds the database in use did not open" >&2
  exit 1
}

# bench_holding <psql> <database>: whether that connection is still there.
bench_holding() {
  kill -0 "$holder" 2>/dev/null &&
    [[ $("$1" -X -At -h "$socket" -U sqlany_engine -d "$2" \
           -c "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()
               AND application_name = 'bench-holder' AND state = 'active'") == 1 ]]
}

# bench_release: ends the holding connection.
bench_release() {
  kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null || true
  holder=
}

# bench_workdir <name>: makes the work folder `work` and clears `engine` and
# `holder`; when the script ends, whatever of them it started goes with it.
bench_workdir() {
  work=$(mktemp -d "/tmp/bench-$1.XXXXXX")
  chmod 755 "$work"
  engine= holder=
  trap bench_cleanup EXIT
}

bench_cleanup() {
  [[ -n $holder ]] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  [[ -n $engine ]] && kill "$engine" 2>/dev/null && wait "$engine" 2>/dev/null
  rm -rf "$work"
}
