#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages), builds, and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
"$root/tools/build.sh"
exec "$root/build/cocoval" "$@"
