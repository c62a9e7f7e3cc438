#!/usr/bin/env bash
# Registers a development build as this user's Quellpad, so the browser's
# redirect to quellpad:// after sign-in starts that build:
#   register-dev-build.sh BUILD_DIR
# Puts the build's desktop file (BUILD_DIR/<app id>.desktop, which starts
# BUILD_DIR/src/main/shell/quellpad) into
# ${XDG_DATA_HOME:-~/.local/share}/applications, the icon into the user's icon
# theme directory, and makes it the handler of x-scheme-handler/quellpad.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi

product_id=com.tarnwick.Quellpad
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(cd "$1" && pwd)
# The build's own identifier: a development build registers under its own
# name, beside (not over) an installed Quellpad.
app_id=$(sed -n 's/^app_id=//p' "$build_dir/quellpad-identity" 2>/dev/null || true)
app_id=${app_id:-$product_id}
binary="$build_dir/src/main/shell/quellpad"
if [ ! -x "$binary" ]; then
  echo "register-dev-build: $binary is not built yet" >&2
  exit 1
fi
# The build wrote its desktop file, by the rule the install uses.
desktop_file="$build_dir/$app_id.desktop"
if [ ! -f "$desktop_file" ]; then
  echo "register-dev-build: $desktop_file is not built yet (target quellpad-desktop-file)" >&2
  exit 1
fi

data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
applications="$data_home/applications"
icons="$data_home/icons/hicolor/scalable/apps"
mkdir -p "$applications" "$icons"

cp "$desktop_file" "$applications/$app_id.desktop.tmp"
mv "$applications/$app_id.desktop.tmp" "$applications/$app_id.desktop"
cp "$source_dir/resources/icons/$product_id.svg" "$icons/$product_id.svg"

xdg-mime default "$app_id.desktop" x-scheme-handler/quellpad
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$applications" || true
fi
echo "Registered $binary as the handler of quellpad:// links."
