#!/usr/bin/env bash
# In a Wayland session the shade is an X11 window shown through XWayland.
# Here a headless wlroots compositor (sway) shows a native Wayland window
# (foot, painted red) over its whole output; the real lock runs as an X
# client of the compositor's XWayland; a screenshot of the output must show
# the shade's black where the native window was, title bar included.
#
#   xwayland-shade-test.sh LOCKPROBE
#
# The lock takes X11 input there (no Wayland variables reach it, and this
# machine has no kernel input devices to take); the shade windows are the
# same override-redirect windows the Wayland backend shows.
set -euo pipefail

probe=${1:?usage: xwayland-shade-test.sh LOCKPROBE}
for tool in sway swaymsg foot grim Xwayland xhost; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/xwayland-shade.XXXXXX")
chmod 755 "$work"
runtime=$work/runtime
mkdir -m 700 "$runtime"
sway_pid=
probe_pid=
cleanup() {
  [ -z "$probe_pid" ] || kill "$probe_pid" 2>/dev/null || true
  [ -z "$sway_pid" ] || kill "$sway_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do
    echo "--- $(basename "$log")"
    tail -n 30 "$log"
  done
  exit 1
}

# sway refuses to run as root (it could take root back after dropping it):
# the compositor side runs as nobody then, the lock stays with us.
as_compositor=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$runtime"
  as_compositor=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
compositor_env=(env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8)

cat >"$work/sway.conf" <<'EOF'
output HEADLESS-1 resolution 800x600 bg #3366ff solid_color
xwayland force
EOF
"${as_compositor[@]}" "${compositor_env[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman \
  WLR_LIBINPUT_NO_DEVICES=1 sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
wait_for 100 test -S "$runtime/wayland-1" || fail "the compositor did not start"
socket() { compgen -G "$runtime/sway-ipc.*.sock" | head -n 1; }
wait_for 50 test -n "$(socket)" || fail "the compositor has no IPC socket"
on_compositor=("${as_compositor[@]}" "${compositor_env[@]}" WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$(socket)")

# XWayland's display is known only to the compositor's children.
"${on_compositor[@]}" swaymsg exec "echo \$DISPLAY > $runtime/display" >/dev/null
wait_for 50 test -s "$runtime/display" || fail "the compositor started no XWayland"
display=$(cat "$runtime/display")

"${on_compositor[@]}" swaymsg exec "foot -o colors.background=ff0000 sleep 600" >/dev/null
shoot() { "${on_compositor[@]}" grim -t ppm - >"$1"; }

# The red, green and blue of pixel x,y of grim's PPM: a header of three
# lines ("P6", width and height, "255"), then three bytes a pixel.
pixel() {
  local file=$1 x=$2 y=$3 header width
  header=$(head -n 3 "$file")
  width=$(sed -n '2{s/ .*//;p}' <<<"$header")
  od -An -tu1 -j $((${#header} + 1 + (y * width + x) * 3)) -N3 "$file"
}

# Points across the output, none on the shade's texts: the corners (foot's
# title bar among them) and the edges' middles.
points=("4 4" "795 4" "4 595" "795 595" "400 20" "400 590" "10 300" "790 300")

native_shown() {
  shoot "$work/before.ppm" || return 1
  local point r g b
  for point in "${points[@]}"; do
    read -r r g b <<<"$(pixel "$work/before.ppm" $point)"
    # foot's red body, or its title bar: anything but the background blue.
    [ "$b" -lt 200 ] || return 1
  done
}
wait_for 100 native_shown || fail "the native window did not cover the output"

# The compositor gives the lock, a client as root, access to XWayland.
"${as_compositor[@]}" env DISPLAY="$display" xhost +si:localuser:"$(id -un)" >"$work/xhost.log" 2>&1 ||
  fail "could not let the lock reach XWayland"

mkdir -m 700 "$work/home"
env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u XAUTHORITY HOME="$work/home" XDG_RUNTIME_DIR="$work/home" \
  QT_QPA_PLATFORM=xcb DISPLAY="$display" "$probe" >"$work/lock.log" 2>&1 &
probe_pid=$!
wait_for 150 grep -qx locked "$work/lock.log" || fail "the lock did not start"

# The shade's black (a very dark grey) at every point, once it is drawn.
shade_shown() {
  shoot "$work/after.ppm" || return 1
  local point r g b
  for point in "${points[@]}"; do
    read -r r g b <<<"$(pixel "$work/after.ppm" $point)"
    [ "$r" -lt 24 ] && [ "$g" -lt 24 ] && [ "$b" -lt 24 ] || return 1
  done
}
if ! wait_for 50 shade_shown; then
  for point in "${points[@]}"; do
    echo "at $point: $(pixel "$work/after.ppm" $point) (r g b)"
  done
  fail "the shade is not above the native Wayland window"
fi
echo "PASS: the shade covers the native Wayland window at ${#points[@]} points"
kill "$probe_pid" 2>/dev/null || true
wait "$probe_pid" 2>/dev/null || true
probe_pid=

# Started as in a Wayland session, with Qt's Wayland platform installed and
# nothing chosen for it, the program's windows still go through XWayland:
# the only place its shades can be put above every other window.
if [ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
  compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null; then
  mkfifo "$work/commands"
  env -u QT_QPA_PLATFORM -u XAUTHORITY HOME="$work/home" XDG_RUNTIME_DIR="$runtime" \
    WAYLAND_DISPLAY=wayland-1 XDG_SESSION_TYPE=wayland DISPLAY="$display" \
    "$probe" --idle <"$work/commands" >"$work/platform.log" 2>&1 &
  probe_pid=$!
  exec 3>"$work/commands"
  wait_for 150 grep -qx ready "$work/platform.log" || fail "the program did not start in the Wayland session"
  echo platform >&3
  wait_for 50 grep -qx -e xcb -e wayland "$work/platform.log" || fail "the program did not say its platform"
  grep -qx xcb "$work/platform.log" || fail "the program's windows went through $(tail -n 1 "$work/platform.log")"
  exec 3>&-
  echo "PASS: in a Wayland session the program's windows go through XWayland"
else
  echo "FAIL: Qt's Wayland platform is not installed (qt6-wayland, scripts/install-deps.sh)"
  exit 1
fi
