#!/usr/bin/env bash
# Builds the program and starts it (on the simulated boards unless a real device library is linked).
# Arguments are passed to the program (an optional .oconf or .osets file).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh" "$root/build" -DOSTREL2_BUILD_TESTS=OFF >/dev/null
exec "$root/build/src/ostrel2" "$@"
