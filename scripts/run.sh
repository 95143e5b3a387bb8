#!/usr/bin/env bash
# Sets up and builds build/, then starts the application with the given arguments.
set -euo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
bash "$ROOT/scripts/setup.sh" "$ROOT/build"
if [[ -x $ROOT/build/reelsmith ]]; then
    exec "$ROOT/build/reelsmith" "$@"
fi
# Without the window the command layer is reachable through the command driver, one JSON
# command per line on standard input.
if [[ -x $ROOT/build/command-driver ]]; then
    echo "run: build/reelsmith is not part of this build; starting build/command-driver" >&2
    exec "$ROOT/build/command-driver" "$@"
fi
echo "run: nothing to start: neither build/reelsmith nor build/command-driver was built" >&2
exit 1
