#!/usr/bin/env bash
# Builds Quellpad in Release and times the evdev input tap against the X11
# tap in the test machine, in one run: start to grabbed, the first key's way
# to the callback, and the CPU and wall time per key event in a burst.
# Prints min / median / max of each (times under the machine's emulation:
# compare the two taps, not the figures with a real machine's).
#
#   scripts/bench-evdev.sh [build directory]     (default: build-bench)
# QUELLPAD_BENCH_STARTS (15) and QUELLPAD_BENCH_BURST (key taps a burst,
# 500) set the run's size.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target quellpad-bench-evdev quellpad-watchdog >/dev/null
build=$(cd "$build" && pwd)

echo "quellpad-bench-evdev: Release build in $build, the test machine on 2 emulated cores"
export QUELLPAD_VM_ENV="QUELLPAD_BENCH_STARTS QUELLPAD_BENCH_BURST"
exec tests/support/vm/run-in-vm.sh --timeout 600 --work "$build/vm" -- "$build/bench/evdev/quellpad-bench-evdev"
