#!/usr/bin/env bash
# Builds Quellpad in Release and runs its benchmark three times, each on an
# Xvfb of its own with a private session bus and home and no system bus:
# one 1920×1080 monitor; two side by side (one 3840×1080 screen split in
# two); four in a square (one 3840×2160 screen split in four). Every figure
# is taken with two monitors; with one and four, those that grow with the
# number of monitors. Prints one line per figure, and a last line that
# passes only when every figure of every layout does.
#
#   scripts/bench.sh [build directory]     (default: build-bench)
#
# For work on one figure: QUELLPAD_BENCH_LAYOUTS="2" runs only those layouts
# (of 1, 2, 4), QUELLPAD_BENCH_ONLY=latency,inprocess,cleaning,tray only
# those groups of figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
layouts=${QUELLPAD_BENCH_LAYOUTS:-1 2 4}
only=${QUELLPAD_BENCH_ONLY:+--only=$QUELLPAD_BENCH_ONLY}

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target quellpad-bench >/dev/null

echo "quellpad-bench on $(nproc) cores, Release build in $build"
for lockers in i3lock xtrlock; do
  command -v "$lockers" >/dev/null || echo "($lockers is not installed: scripts/install-deps.sh test installs it)"
done

# Runs the benchmark on a screen of the given size, split into the given
# monitors (WxH+X+Y each; none: the screen is the one monitor).
run_layout() {
  local screen=$1 options=$2
  shift 2
  tests/support/run-isolated.sh --x11 --screen "$screen" --dbus -- bash -c '
    set -e
    build=$1 options=$2
    shift 2
    output=screen
    n=0
    for monitor in "$@"; do
      size=${monitor%%+*} position=${monitor#"$size"}
      width=${size%x*} height=${size#*x}
      # About 96 dpi, which is what the sizes in millimetres say.
      xrandr --setmonitor "bench$n" "$width/$((width * 254 / 960))x$height/$((height * 254 / 960))$position" \
        "$output" >/dev/null
      output=none n=$((n + 1))
    done
    # xtrlock does not start for an account without a password, which root
    # in a container usually is; for it alone, a private mount gives the
    # account a password nobody types (see quellpad-bench.cpp).
    if [ "$(id -u)" -eq 0 ] && command -v xtrlock >/dev/null && command -v unshare >/dev/null; then
      export QUELLPAD_BENCH_PRIVATE_SHADOW="$QUELLPAD_TEST_WORKDIR/shadow"
      echo "root:benchmark-only-no-password-matches-this:19000:0:99999:7:::" >"$QUELLPAD_BENCH_PRIVATE_SHADOW"
    fi
    "$build/bench/quellpad-bench" $options
  ' bench "$build" "$options${only:+ $only}" "$@"
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
wanted() { [[ " $layouts " == *" $1 "* ]]; }
{
  if wanted 1; then
    echo "== 1 monitor"
    run_layout 1920x1080 --screens-only || echo "overall, 1 monitor: MISS (the benchmark failed)"
  fi
  if wanted 2; then
    echo "== 2 monitors"
    run_layout 3840x1080 "" 1920x1080+0+0 1920x1080+1920+0 ||
      echo "overall, 2 monitors: MISS (the benchmark failed)"
  fi
  if wanted 4; then
    echo "== 4 monitors"
    run_layout 3840x2160 --screens-only 1920x1080+0+0 1920x1080+1920+0 1920x1080+0+1080 1920x1080+1920+1080 ||
      echo "overall, 4 monitors: MISS (the benchmark failed)"
  fi
} 2>&1 | tee "$log"

# Memory again, across layouts: what each further monitor adds, and what
# cleaning takes whatever the number of monitors.
growth() {
  sed -n "s/^memory, $1 monitors\{0,1\} (resident, MB): .*, growth \([0-9.]*\) in all,.*/\1/p" "$log"
}
growth1=$(growth 1) growth4=$(growth 4)
if [ -n "$growth1" ] && [ -n "$growth4" ]; then
  awk -v g1="$growth1" -v g4="$growth4" 'BEGIN {
    slope = (g4 - g1) / 3
    printf "memory growth per further monitor (4 monitors against 1): %.2f MB; on top of that, %.2f MB whatever their number\n", slope, g1 - slope
  }'
fi

if grep -q "^overall, .*: MISS" "$log" || [ "$(grep -c "^overall, " "$log")" -ne "$(wc -w <<<"$layouts")" ]; then
  echo "overall: MISS"
else
  echo "overall: PASS"
fi
