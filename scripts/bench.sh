#!/usr/bin/env bash
# Builds Quellpad in Release and runs its benchmark once for each monitor
# layout, each on an Xvfb of its own with a private session bus that starts
# no services by itself (what it needs the benchmark starts), a private home
# and no system bus: 1 monitor of 1920x1080; 2 side by side; 4 in a square; 8 in
# two rows of four (one screen split by xrandr --setmonitor). Prints each
# run's figures as they come, then one line per figure with its goal and
# PASS or MISS over every layout it was taken at, and a last overall line.
#
#   scripts/bench.sh [build directory]     (default: build-bench)
#
#   QUELLPAD_BENCH_LAYOUTS="1 2 4 8"     the layouts to run (monitors)
#   QUELLPAD_BENCH_START_LAYOUTS="1 8"   where exec -> tray icon and idle
#                                        memory are taken (they hardly
#                                        depend on monitors, and take a
#                                        minute a layout)
#   QUELLPAD_BENCH_ONLY=memory,lock,keys,start   only those groups
#   QUELLPAD_BENCH_ROUNDS=15             timed rounds of each figure
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
layouts=${QUELLPAD_BENCH_LAYOUTS:-1 2 4 8}
start_layouts=${QUELLPAD_BENCH_START_LAYOUTS:-1 8}
only=${QUELLPAD_BENCH_ONLY:-memory,lock,keys,start}
rounds=${QUELLPAD_BENCH_ROUNDS:-15}

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target quellpad-bench >/dev/null

echo "quellpad-bench: Release build in $build; $(nproc) processors seen; started $(date -u +%H:%M:%S) UTC," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
for locker in xtrlock slock i3lock xsecurelock; do
  command -v "$locker" >/dev/null || echo "($locker is not installed: scripts/install-deps.sh test installs it)"
done

# Runs the benchmark's groups of figures on a screen of the given size,
# split into the given monitors (WxH+X+Y each).
run_layout() {
  local groups=$1 screen=$2
  shift 2
  tests/support/run-isolated.sh --x11 --screen "$screen" --dbus -- bash -c '
    set -e
    build=$1 groups=$2 rounds=$3
    shift 3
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
    # The screen lockers check a password, which root in a container
    # usually lacks; for them alone a private mount gives the account one:
    # the unlock word, so that typing it unlocks them too.
    if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && command -v openssl >/dev/null; then
      export QUELLPAD_BENCH_PRIVATE_SHADOW="$QUELLPAD_TEST_WORKDIR/shadow"
      echo "root:$(openssl passwd -6 kelp):19000:0:99999:7:::" >"$QUELLPAD_BENCH_PRIVATE_SHADOW"
    fi
    # slock comes with file capabilities (to shield itself from the
    # out-of-memory killer) that a container may not grant, and then does
    # not start at all; a copy without them runs, and says it could not.
    if command -v slock >/dev/null && ! slock -v >/dev/null 2>&1; then
      mkdir -p "$QUELLPAD_TEST_WORKDIR/lockers"
      cp "$(command -v slock)" "$QUELLPAD_TEST_WORKDIR/lockers/slock"
      export PATH="$QUELLPAD_TEST_WORKDIR/lockers:$PATH"
    fi
    exec "$build/bench/quellpad-bench" --only="$groups" --rounds="$rounds"
  ' bench "$build" "$groups" "$rounds" "$@"
}

monitors_of() {
  case $1 in
    1) echo "1920x1080 1920x1080+0+0" ;;
    2) echo "3840x1080 1920x1080+0+0 1920x1080+1920+0" ;;
    4) echo "3840x2160 1920x1080+0+0 1920x1080+1920+0 1920x1080+0+1080 1920x1080+1920+1080" ;;
    8) echo "7680x2160 1920x1080+0+0 1920x1080+1920+0 1920x1080+3840+0 1920x1080+5760+0" \
      "1920x1080+0+1080 1920x1080+1920+1080 1920x1080+3840+1080 1920x1080+5760+1080" ;;
    *) return 1 ;;
  esac
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for n in $layouts; do
  groups=$only
  if [[ " $start_layouts " != *" $n "* ]]; then
    groups=$(tr ',' '\n' <<<"$only" | grep -vx start | paste -sd, -)
  fi
  [ -n "$groups" ] || continue
  echo "== $n monitor(s): $groups"
  # shellcheck disable=SC2046
  run_layout "$groups" $(monitors_of "$n") | tee -a "$log" | grep --line-buffered -v '^@ ' ||
    echo "@ run|$n|MISS|the benchmark failed|completes" | tee -a "$log"
done

# One line per figure: PASS only where it passed at every layout it was
# taken at; the value of each layout beside it.
echo "== summary"
awk -F'|' '
  /^@ / {
    id = substr($1, 3)
    if (!(id in goal)) { order[++count] = id; goal[id] = $5; verdict[id] = "PASS" }
    if ($3 != "PASS") verdict[id] = "MISS"
    detail[id] = detail[id] sprintf("\n    %s monitor(s): %s: %s", $2, $3, $4)
  }
  END {
    for (i = 1; i <= count; ++i) {
      id = order[i]
      printf "%s: goal %s: %s%s\n", id, goal[id], verdict[id], detail[id]
      if (verdict[id] != "PASS") missed = 1
    }
    print (count > 0 && !missed) ? "overall: PASS" : "overall: MISS"
  }
' "$log"
echo "finished $(date -u +%H:%M:%S) UTC, load average $(cut -d' ' -f1-3 /proc/loadavg)"
