#!/usr/bin/env bash
# Set-up, the optimized build (which must compile without a warning, as every
# build type), the sanitizer build and the whole test suite on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" Release
"$root/scripts/build.sh" "$root/build/asan" Debug -DSV_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$root/build/asan"
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 600
