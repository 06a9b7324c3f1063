#!/usr/bin/env bash
# Makes the demo server, boots it (its database engine starts as its
# service) and starts readystep on it.
#   scripts/run-wizard.sh [--interactive] [readystep options...]
# On a desktop ($DISPLAY set) the wizard opens as a real window; without a
# display it runs under a virtual X server (xvfb-run). Either way it walks
# Next through the frames the demo server allows, printing each step, and
# ends by itself; --interactive (desktop only) leaves the window to you.
# "--demo-walk-from 13" enters the steps after the data validity check (the
# image CD, then the backup road) right after the platform check, and
# "--demo-walk-from 17" the backup road itself. At the end it says where
# the system backup's archive went and which product database it holds,
# and stops the engine again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/release_tree.sh"
build=${SV_BUILD:-$release_tree}
machine=$root/demo-machine

interactive=no
releases=no
args=()
for arg in "$@"; do
  case "$arg" in
    --interactive) interactive=yes ;;
    --show-releases) releases=yes ;;
    *) args+=("$arg") ;;
  esac
done

# The demo runs on the optimized build; a tree named by SV_BUILD keeps its type.
if [ -n "${SV_BUILD:-}" ]; then
  "$root/scripts/build.sh" "$build"
else
  build_release_tree
fi
rm -rf "$machine"
"$build/bin/svmachine" create "$machine" "$root/machines/demo"
export SV_MACHINE=$machine
# Its product database at its release, made as the install makes it, with
# a small population and two harmless faults for the repair pass to mend
# (the administrator away from mailbox 11, a user on the reserved 13).
"$build/bin/svmachine" database 03.03.06.02 --population 200 --faults admin-at-40,reserved-13-taken
[ "$releases" = yes ] && "$build/bin/svrelease"

# The server as it runs: its automatic services (the database engine) started.
stop_engine() {
  local state=$machine/engine/state.ini pid
  pid=$(sed -n 's/^pid=//p' "$state" 2>/dev/null || true)
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  echo "readystep: the database engine (pid $pid) did not stop" >&2
}
trap stop_engine EXIT
"$build/bin/svmachine" boot

# Where the walk's system backup went: the archives on the backup devices'
# shares (\\host\share\... is unc/host/share/... of the machine).
# An archive without the product database's dump fails the run.
report_archive() {
  local found=no status=0 archive windows databases
  while IFS= read -r archive; do
    found=yes
    windows=${archive#"$machine/unc/"}
    echo "readystep: the backup archive is \\\\${windows//\//\\} ($archive)"
    databases=$(tar --zstd -tf "$archive" | sed -n 's|^DATABASE/\(.*\)\.dump$|\1|p' | paste -sd ' ')
    if [ -n "$databases" ]; then
      echo "readystep: it holds the product database: $databases"
    else
      echo "readystep: it holds no product database" >&2
      status=1
    fi
  done < <(find "$machine/unc" -name '*.tar.zst' 2>/dev/null | sort)
  [ "$found" = yes ] || echo "readystep: no backup archive was made (the walk did not finish a backup on step 19)"
  return "$status"
}

run() {
  local status=0
  "$@" || status=$?
  report_archive || status=1
  return "$status"
}

if [ -n "${DISPLAY:-}" ]; then
  echo "readystep: opening the wizard on display $DISPLAY"
  if [ "$interactive" = yes ]; then
    run "$build/bin/readystep" "${args[@]}"
    exit
  fi
  run "$build/bin/readystep" --demo-walk "${args[@]}"
  exit
fi
if [ "$interactive" = yes ]; then
  echo "readystep: --interactive needs a display; walking the frames instead" >&2
fi
echo "readystep: no display: running the wizard under a virtual X server (xvfb-run), walking its frames"
run xvfb-run -a "$build/bin/readystep" --demo-walk "${args[@]}"
