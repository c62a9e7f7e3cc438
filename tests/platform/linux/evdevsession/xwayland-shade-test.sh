#!/usr/bin/env bash
# In a Wayland session the shade is an X11 window shown through XWayland.
# Here a headless wlroots compositor (sway) shows a native Wayland window
# (foot, painted red) over its whole output; the real lock runs as an X
# client of the compositor's XWayland; a screenshot of the output must show
# the shade's black where the native window was, title bar included. Then,
# with a pointer resting on the native window, the Wayland backend's shade
# (SHADECURSOR) must leave no cursor on the screen, and the cursor must be
# back once the shade has gone.
#
#   xwayland-shade-test.sh LOCKPROBE SHADECURSOR
#
# The lock takes X11 input there (no Wayland variables reach it, and this
# machine has no kernel input devices to take); the shade windows are the
# same override-redirect windows the Wayland backend shows.
set -euo pipefail

probe=${1:?usage: xwayland-shade-test.sh LOCKPROBE SHADECURSOR}
shade_cursor=${2:?usage: xwayland-shade-test.sh LOCKPROBE SHADECURSOR}
here=$(cd "$(dirname "$0")" && pwd)
for tool in sway swaymsg foot grim Xwayland xhost python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/xwayland-shade.XXXXXX")
chmod 755 "$work"
runtime=$work/runtime
mkdir -m 700 "$runtime"
sway_pid=
probe_pid=
pointer_pid=
shade_pid=
cleanup() {
  [ -z "$probe_pid" ] || kill "$probe_pid" 2>/dev/null || true
  [ -z "$shade_pid" ] || kill "$shade_pid" 2>/dev/null || true
  [ -z "$pointer_pid" ] || kill "$pointer_pid" 2>/dev/null || true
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
# The programs get no session bus: with no address at all the D-Bus library
# would start one through dbus-launch for a program with a display, and that
# bus the machine's portal, which mounts its documents in the runtime folder
# and outlives the test.
no_bus="unix:path=$work/no-session-bus"
env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u XAUTHORITY HOME="$work/home" XDG_RUNTIME_DIR="$work/home" \
  DBUS_SESSION_BUS_ADDRESS="$no_bus" \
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
  env -u QT_QPA_PLATFORM -u XAUTHORITY HOME="$work/home" XDG_RUNTIME_DIR="$runtime" DBUS_SESSION_BUS_ADDRESS="$no_bus" \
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
  # Its guide (no input access here) would lie under the pointer below.
  kill "$probe_pid" 2>/dev/null || true
  wait "$probe_pid" 2>/dev/null || true
  probe_pid=
else
  echo "FAIL: Qt's Wayland platform is not installed (qt6-wayland, scripts/install-deps.sh)"
  exit 1
fi

# The cursor. A headless compositor has no pointer of its own: a virtual one
# rests on the native window, whose cursor (foot's text beam) the compositor
# draws there. The shade goes up under that pointer, which cannot move while
# the devices are held, so the compositor shows the shade's blank cursor only
# if it is made to look under its pointer again.
"${on_compositor[@]}" python3 "$here/wayland-virtual-pointer.py" 400 300 800 600 >"$work/pointer.log" 2>&1 &
pointer_pid=$!
wait_for 100 grep -qx ready "$work/pointer.log" || fail "the compositor took no virtual pointer"
shoot_cursor() { "${on_compositor[@]}" grim -c -t ppm - >"$1"; }

# How many pixels of the square around the pointer's place match a colour
# test: "cursor" (neither foot's red nor the shade's black) or "unlit" (not
# the shade's black).
count_near_pointer() {
  python3 - "$1" "$2" <<'PY'
import sys
path, test = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
width = int(fields[1])
pixels = data[at + 1:]
count = 0
for y in range(276, 325):
    for x in range(376, 425):
        r, g, b = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
        black = r < 24 and g < 24 and b < 24
        red = r > 200 and g < 60 and b < 60
        if (test == "cursor" and not black and not red) or (test == "unlit" and not black):
            count += 1
print(count)
PY
}
cursor_shown() {
  shoot_cursor "$work/$1.ppm" || return 1
  [ "$(count_near_pointer "$work/$1.ppm" cursor)" -gt 0 ]
}
wait_for 50 cursor_shown pointer || fail "the compositor drew no cursor over the native window"

mkfifo "$work/shade-commands"
env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u XAUTHORITY HOME="$work/home" XDG_RUNTIME_DIR="$work/home" \
  DBUS_SESSION_BUS_ADDRESS="$no_bus" \
  QT_QPA_PLATFORM=xcb DISPLAY="$display" SWAYSOCK="$(socket)" \
  "$shade_cursor" <"$work/shade-commands" >"$work/shade.log" 2>&1 &
shade_pid=$!
exec 4>"$work/shade-commands"
wait_for 150 grep -qx hidden "$work/shade.log" || fail "the shade did not go up"
no_cursor() {
  shoot_cursor "$work/shaded.ppm" || return 1
  [ "$(count_near_pointer "$work/shaded.ppm" unlit)" -eq 0 ]
}
if ! wait_for 50 no_cursor; then
  fail "the cursor shows over the shade ($(count_near_pointer "$work/shaded.ppm" unlit) pixels near the pointer)"
fi
echo "PASS: no cursor over the shade"

echo show >&4
wait_for 50 grep -qx shown "$work/shade.log" || fail "the shade did not go"
wait_for 50 cursor_shown unshaded || fail "the cursor did not come back when the shade went"
exec 4>&-
echo "PASS: the cursor is back once the shade has gone"
