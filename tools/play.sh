#!/usr/bin/env bash
# Builds everything and starts the game on the generated sample data. When the game ends, says where
# its log went: WEXL_LOGFILE when that is set, else "lastlog.txt" in the home folder
# ($XDG_DATA_HOME/Kelvarro, or ~/.local/share/Kelvarro).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build"
status=0
"$top/build/game/kelvarro" "$@" || status=$?
log=""
if [ -n "${WEXL_LOGFILE:-}" ]; then
  log=${WEXL_LOGFILE#>>}
  log=${log#>}
elif [ -n "${XDG_DATA_HOME:-}" ]; then
  log="$XDG_DATA_HOME/Kelvarro/lastlog.txt"
elif [ -n "${HOME:-}" ]; then
  log="$HOME/.local/share/Kelvarro/lastlog.txt"
fi
if [ -n "$log" ] && [ -f "$log" ]; then
  echo "The log of this run is in $log"
else
  echo "No log was written${log:+ (it would be $log)}"
fi
exit "$status"
