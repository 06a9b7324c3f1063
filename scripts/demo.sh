#!/usr/bin/env bash
# The main job: installs what is missing, builds, makes a fresh simulated
# server ./demo-machine from machines/demo, shows its releases as the install
# helper library reads them, and runs the wizard readystep on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" Release
exec "$root/scripts/run-wizard.sh" --show-releases "$@"
