#!/usr/bin/env bash
# The demo: installs what is missing, builds, makes a fresh simulated server
# ./demo-machine from machines/demo and shows its releases as the install
# helper library reads them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release"
bin="$root/build/release/bin"
machine="$root/demo-machine"
rm -rf "$machine"
"$bin/svmachine" create "$machine" "$root/machines/demo"
export SV_MACHINE="$machine"
"$bin/svrelease"
