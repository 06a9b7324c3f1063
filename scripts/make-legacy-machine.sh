#!/usr/bin/env bash
# Makes the legacy server of machines/legacy-02.01.00.05 with its data:
#   scripts/make-legacy-machine.sh <machine folder>
# its product database from its own baseline (with the built-in logins), its
# KORD customer file and its legacy data source "vorn_tsp". SV_BUILD names
# the build tree (default build/asan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SV_BUILD:-$root/build/asan}
fixture=$root/machines/legacy-02.01.00.05
machine=${1:?usage: make-legacy-machine.sh <machine folder>}

"$build/bin/svmachine" create "$machine" "$fixture"
export SV_MACHINE=$machine
"$build/bin/svmachine" database "$fixture/schema/02.01.00.05.sql"
"$build/bin/qmkordwrite" "$fixture/kord/qmsys.txt" '_F1\cust\cust1\qmsys'
"$build/bin/vorntsp" "$fixture/tsp/vorn_tsp.sql"
echo "legacy server $machine made: its database, KORD customer file and data source vorn_tsp"
