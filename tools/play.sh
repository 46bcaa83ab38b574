#!/usr/bin/env bash
# Builds everything and starts the game on the generated sample data.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build"
exec "$top/build/game/kelvarro" "$@"
