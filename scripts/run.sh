#!/usr/bin/env bash
# Installs what Quellpad needs, builds it with its development identity,
# registers that build as the quellpad:// handler for this user, starts the
# stand-in account service on 127.0.0.1 and runs Quellpad against it.
# Needs root or sudo for apt-get, and an X11 session (DISPLAY).
#
# The development build files its settings, keyring items and autostart entry
# under a name of its own, so the user's own Quellpad is left alone; the
# program runs in the caller's environment unchanged, so the browser it opens
# for signing in is the user's own, with the user's own profile.
#
#   QUELLPAD_SKIP_DEPS=1      skip the package install
#   QUELLPAD_DEV_PORT=N       the stand-in service's port (default 8765)
#   QUELLPAD_DEV_BUILD_DIR=D  the build folder (default build-dev)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X11 display (DISPLAY is not set). Run it in an X11 session, or try: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

port=${QUELLPAD_DEV_PORT:-8765}
port_is_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}
if port_is_busy; then
  echo "run.sh: port $port on 127.0.0.1 is already in use (another run.sh?). Set QUELLPAD_DEV_PORT to a free port." >&2
  exit 1
fi

if [ "${QUELLPAD_SKIP_DEPS:-0}" != 1 ]; then
  scripts/install-deps.sh run
fi

build=${QUELLPAD_DEV_BUILD_DIR:-$root/build-dev}
# The "dev" preset: the program, its desktop file and the stand-in service,
# under the development identity.
cmake --preset dev -B "$build"
cmake --build "$build" -j "$(nproc)" --target quellpad quellpad-desktop-file quellpad-account-service

# The browser's redirect to quellpad://… must reach this build.
scripts/register-dev-build.sh "$build"

# The development build's own settings (its profile), beside which the
# stand-in service keeps the accounts it issued: signed in once, the
# development build stays signed in across runs, as its token in the keyring
# is still known to the service.
settings_name=$(sed -n 's/^settings=//p' "$build/quellpad-identity")
config_home=${XDG_CONFIG_HOME:-}
case "$config_home" in
  /*) ;;
  *) config_home="$HOME/.config" ;;
esac
settings="$config_home/$settings_name.conf"
accounts="$config_home/$settings_name.accounts.json"

service_log=$(mktemp)
"$build/tools/account-service/quellpad-account-service" --port "$port" --accounts "$accounts" \
  >"$service_log" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true; rm -f "$service_log"' EXIT
until grep -q '^listening' "$service_log"; do
  if ! kill -0 "$service" 2>/dev/null; then
    echo "run.sh: the stand-in account service did not start on port $port (set QUELLPAD_DEV_PORT to another port):" >&2
    cat "$service_log" >&2
    exit 1
  fi
  sleep 0.05
done

# The development build's own settings point at the stand-in service; the
# rest of what it stored (the remembered profile, the move offer) stays.
mkdir -p "$(dirname "$settings")"
touch "$settings"
awk -v server="http://127.0.0.1:$port/" '
  /^\[.*\]$/ {
    if (section == "General" && !done) { print "Server=" server; done = 1 }
    section = substr($0, 2, length($0) - 2)
    print
    next
  }
  section == "General" && /^Server=/ {
    if (!done) { print "Server=" server; done = 1 }
    next
  }
  { print }
  END {
    if (!done) {
      if (section != "General") print "[General]"
      print "Server=" server
    }
  }
' "$settings" > "$settings.tmp"
mv "$settings.tmp" "$settings"

echo "Quellpad is running against the stand-in account service at http://127.0.0.1:$port/"
echo "(its settings: $settings; the service's accounts: $accounts)"
"$build/src/main/shell/quellpad"
