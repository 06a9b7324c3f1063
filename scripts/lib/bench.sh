# What the benchmark scripts share; sourced, not run. Each function ends the
# script with a message when it fails.

# bench_require_optimized <build dir>: figures of a Debug tree say nothing
# about the product, so only optimized trees are benchmarked.
bench_require_optimized() {
  local type
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
  case $type in
    Release|RelWithDebInfo) ;;
    *) echo "$1 is a ${type:-unknown} build: benchmark an optimized one (scripts/build.sh $1 Release)" >&2
       exit 2 ;;
  esac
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
