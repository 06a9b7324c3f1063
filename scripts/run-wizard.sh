#!/usr/bin/env bash
# Makes the demo server and starts readystep on it.
#   scripts/run-wizard.sh [--interactive] [readystep options...]
# On a desktop ($DISPLAY set) the wizard opens as a real window; without a
# display it runs under a virtual X server (xvfb-run). Either way it walks
# Next through the frames the demo server allows, printing each step, and
# ends by itself; --interactive (desktop only) leaves the window to you.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SV_BUILD:-$root/build/release}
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
  "$root/scripts/build.sh" "$build" Release
fi
rm -rf "$machine"
"$build/bin/svmachine" create "$machine" "$root/machines/demo"
export SV_MACHINE=$machine
# Its product database at its release, made as the install makes it, with
# a small population and two harmless faults for the repair pass to mend
# (the administrator away from mailbox 11, a user on the reserved 13).
"$build/bin/svmachine" database 03.03.06.02 --population 200 --faults admin-at-40,reserved-13-taken
[ "$releases" = yes ] && "$build/bin/svrelease"

if [ -n "${DISPLAY:-}" ]; then
  echo "readystep: opening the wizard on display $DISPLAY"
  if [ "$interactive" = yes ]; then
    exec "$build/bin/readystep" "${args[@]}"
  fi
  exec "$build/bin/readystep" --demo-walk "${args[@]}"
fi
if [ "$interactive" = yes ]; then
  echo "readystep: --interactive needs a display; walking the frames instead" >&2
fi
echo "readystep: no display: running the wizard under a virtual X server (xvfb-run), walking its frames"
exec xvfb-run -a "$build/bin/readystep" --demo-walk "${args[@]}"
