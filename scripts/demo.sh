#!/usr/bin/env bash
# The main job: installs what is missing, builds the optimized tree (in
# scripts/run-wizard.sh, as scripts/test.sh builds it), makes a fresh simulated
# server ./demo-machine from machines/demo, shows its releases as the install
# helper library reads them, and runs the wizard readystep on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
exec "$root/scripts/run-wizard.sh" --show-releases "$@"
