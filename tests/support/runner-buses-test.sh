#!/usr/bin/env bash
# The buses run-isolated.sh gives a test, as the test sees them through
# dbus-send, on a machine with a desktop's usual packages (dbus-x11's
# dbus-launch, xdg-desktop-portal, gnome-keyring):
# - a test with a display but no bus of its own has no session bus, rather
#   than one that D-Bus starts for it through dbus-launch;
# - a test's own bus answers, and starts none of the machine's services.
set -uo pipefail
runner="$(dirname "$0")/run-isolated.sh"
passed=0
failed=0

check() {
  local name=$1
  shift
  if "$@"; then
    echo "PASS: $name"
    passed=$((passed + 1))
  else
    echo "FAIL: $name"
    failed=$((failed + 1))
  fi
}

ask_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "org.freedesktop.DBus.$1"
}
export -f ask_bus

no_session_bus_without_one_of_its_own() {
  ! "$runner" --x11 -- bash -c 'ask_bus ListNames' >/dev/null 2>&1
}

own_bus_answers() {
  "$runner" --dbus -- bash -c 'ask_bus ListNames' | grep -q 'string "org.freedesktop.DBus"'
}

own_bus_activates_nothing_installed() {
  local names
  names=$("$runner" --dbus -- bash -c 'ask_bus ListActivatableNames' | grep -o 'string "[^"]*"')
  [ "$names" = 'string "org.freedesktop.DBus"' ] || { echo "activatable: $names"; false; }
}

check "no session bus without one of its own" no_session_bus_without_one_of_its_own
check "its own bus answers" own_bus_answers
check "its own bus starts none of the machine's services" own_bus_activates_nothing_installed
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
