#!/usr/bin/env bash
# Runs node 1 of the demo board in the terminal (the board arrives with the processing).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export TARNWIK="$top/build/"
exec "$top/build/tarncx" 1
