#!/usr/bin/env bash
# Runs one test in its own world: optionally a private X server (Xvfb, on a
# display number it picks itself, so parallel tests never share one) and a
# private D-Bus session bus. Everything started here is stopped on exit.
#
#   run-isolated.sh [--x11] [--screen WxH] [--dbus] -- command args...
set -euo pipefail

want_x11=0
want_dbus=0
screen_size=1280x800
while [ $# -gt 0 ]; do
  case "$1" in
    --x11) want_x11=1 ;;
    --screen) shift; screen_size=$1 ;;
    --dbus) want_dbus=1 ;;
    --) shift; break ;;
    *) echo "run-isolated: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

workdir=$(mktemp -d "${TMPDIR:-/tmp}/quellpad-test.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT

# A private home and runtime directory: settings, keyring, autostart and the
# hand-off socket of one test never meet another's.
export HOME="$workdir/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$workdir/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_SESSION_ID
# The test's own stand-in system bus, if any, is set by the test itself; never
# let a test talk to the machine's real logind.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$workdir/no-system-bus"
# Without a session bus of its own a test has none: with no address at all
# the D-Bus library would start one through dbus-launch (where dbus-x11 is
# installed) for any test with a display, and that bus would start the
# machine's portal and keyring, which outlive the test.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$workdir/no-session-bus"

if [ "$want_x11" -eq 1 ]; then
  Xvfb -displayfd 7 -noreset -nolisten tcp -screen 0 "${screen_size}x24" 7>"$workdir/display" 2>"$workdir/xvfb.log" &
  pids+=($!)
  for _ in $(seq 1 200); do
    [ -s "$workdir/display" ] && break
    sleep 0.05
  done
  if [ ! -s "$workdir/display" ]; then
    echo "run-isolated: Xvfb did not start" >&2
    cat "$workdir/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -d '\n' < "$workdir/display")"
  export QT_QPA_PLATFORM=xcb
fi

if [ "$want_dbus" -eq 1 ]; then
  # The session bus's own settings, but it starts none of the services
  # installed on the machine: a portal, keyring or settings daemon that a
  # first call activated would answer in place of the test's stand-ins (or
  # of nobody, which is what some tests need). Whatever a test talks to it
  # starts itself.
  mkdir -p "$workdir/dbus-services"
  cat >"$workdir/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$workdir/dbus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_incoming_unix_fds">250000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_outgoing_unix_fds">250000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
EOF
  dbus-daemon --config-file="$workdir/session-bus.conf" --nofork --print-address=8 8>"$workdir/bus" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 1 200); do
    [ -s "$workdir/bus" ] && break
    sleep 0.05
  done
  DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$workdir/bus")"
  export DBUS_SESSION_BUS_ADDRESS
fi

export QUELLPAD_TEST_WORKDIR="$workdir"
"$@"
