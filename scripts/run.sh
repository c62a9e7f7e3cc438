#!/usr/bin/env bash
# Installs what Quellpad needs, builds it, registers the development build as
# the quellpad:// handler for this user, starts the stand-in account service
# on 127.0.0.1 and runs Quellpad against it with a development profile.
# Needs root or sudo for apt-get, and an X11 session (DISPLAY).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${QUELLPAD_SKIP_DEPS:-0}" != 1 ]; then
  scripts/install-deps.sh
fi

build="$root/build-dev"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLPAD_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X11 display (DISPLAY is not set). Run it in an X11 session, or try: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

# The browser's redirect to quellpad://… must reach this build.
scripts/register-dev-build.sh "$build"

port=${QUELLPAD_DEV_PORT:-8765}
service_log=$(mktemp)
"$build/tools/account-service/quellpad-account-service" --port "$port" >"$service_log" &
service=$!
trap 'kill $service 2>/dev/null || true; rm -f "$service_log"' EXIT
for _ in $(seq 1 100); do
  grep -q '^listening' "$service_log" && break
  sleep 0.05
done
if ! grep -q '^listening' "$service_log"; then
  echo "run.sh: the stand-in account service did not start on port $port (set QUELLPAD_DEV_PORT to another port)" >&2
  exit 1
fi

# A development profile of its own, so the real settings keep pointing at the
# real service. Keyring items are filed per server, so they do not mix either.
profile="$root/.dev-profile"
mkdir -p "$profile/config/Tarnwick"
printf '[General]\nServer=http://127.0.0.1:%s/\n' "$port" > "$profile/config/Tarnwick/Quellpad.conf"

echo "Quellpad is running against the stand-in account service at http://127.0.0.1:$port/"
XDG_CONFIG_HOME="$profile/config" "$build/src/main/shell/quellpad"
