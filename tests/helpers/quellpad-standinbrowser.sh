#!/bin/sh
# quellpad-standinbrowser.sh: a stand-in web browser for tests. Loads the
# address it is given and, when the page redirects, follows the redirect the
# way a browser does, through xdg-open (which starts the handler registered
# for the target's scheme).
set -eu
# A person takes a moment on the page; tests that need that moment say how long.
if [ -n "${STANDIN_BROWSER_DELAY:-}" ]; then
  sleep "$STANDIN_BROWSER_DELAY"
fi
headers=$(curl -s --max-time 20 -o /dev/null -D - "$1")
location=$(printf '%s\n' "$headers" | tr -d '\r' | sed -n 's/^[Ll]ocation: *//p' | head -n 1)
if [ -n "${STANDIN_BROWSER_LOG:-}" ]; then
  printf '%s\n' "$1" >> "$STANDIN_BROWSER_LOG"
fi
[ -n "$location" ] || exit 1
exec xdg-open "$location"
