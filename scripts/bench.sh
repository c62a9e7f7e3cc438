#!/usr/bin/env bash
# Builds Quellpad in Release and runs its benchmark on an Xvfb of its own:
# one 3840×1080 screen split into two 1920×1080 monitors, a private session
# bus, a private home, and no system bus. Prints one line per figure.
#
#   scripts/bench.sh [build directory]     (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target quellpad-bench quellpad-lockprobe >/dev/null

# One 3840×1080 screen, split into two 1920×1080 monitors, in the same
# private world the tests run in (own X server, session bus and home).
exec tests/support/run-isolated.sh --x11 --screen 3840x1080 --dbus -- bash -c '
  set -e
  xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null
  xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null
  echo "quellpad-bench on $(nproc) cores, Release build in $1"
  "$1/bench/quellpad-bench"
' bench "$build"
