#!/usr/bin/env bash
# Builds Quellpad in Release and runs its benchmark on an Xvfb of its own:
# one 3840×1080 screen split into two 1920×1080 monitors, a private session
# bus, a private home, and no system bus. Prints one line per figure.
#
#   scripts/bench.sh [build directory]     (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELLPAD_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quellpad-bench quellpad-lockprobe >/dev/null

workdir=$(mktemp -d "${TMPDIR:-/tmp}/quellpad-bench.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT

export HOME="$workdir/home" XDG_CONFIG_HOME="$workdir/home/.config" XDG_DATA_HOME="$workdir/home/.local/share"
export XDG_CACHE_HOME="$workdir/home/.cache" XDG_RUNTIME_DIR="$workdir/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_SESSION_ID
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$workdir/no-system-bus"

Xvfb -displayfd 7 -noreset -nolisten tcp -screen 0 3840x1080x24 7>"$workdir/display" 2>"$workdir/xvfb.log" &
pids+=($!)
for _ in $(seq 1 200); do
  [ -s "$workdir/display" ] && break
  sleep 0.05
done
if [ ! -s "$workdir/display" ]; then
  echo "bench: Xvfb did not start" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '\n' < "$workdir/display")" QT_QPA_PLATFORM=xcb
xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null
xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null

dbus-daemon --session --nofork --print-address=8 8>"$workdir/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 1 200); do
  [ -s "$workdir/bus" ] && break
  sleep 0.05
done
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$workdir/bus")"
export DBUS_SESSION_BUS_ADDRESS

echo "quellpad-bench on $(nproc) cores, Release build in $build"
"$build/bench/quellpad-bench"
