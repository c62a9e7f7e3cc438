#!/usr/bin/env bash
# Installs the Debian 12 packages Quellpad needs:
#   install-deps.sh run    to build it, its .deb, and run it (scripts/run.sh)
#   install-deps.sh test   all that, and what its tests and benchmark use
#                          (scripts/test.sh, scripts/bench.sh); the default
# Needs root, or sudo for a normal user.
set -euo pipefail

what=${1:-test}
case "$what" in
  run | test) ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

build=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libsecret-1-dev libglib2.0-dev
  libxcb1-dev libxcb-xkb-dev libxcb-xfixes0-dev
  libxcb-randr0-dev libxcb-screensaver0-dev libxcb-xtest0-dev
  # XInput 2: the tap's device grabs and the watchdog helper's raw events
  libxcb-xinput-dev
  libxkbcommon-dev libxkbcommon-x11-dev
  # the kernel's input devices, found through udev (Wayland sessions)
  libudev-dev
  # the .deb: cpack's dependency list comes from dpkg-shlibdeps, which
  # looks at the programs through file
  dpkg-dev file
)

run=(
  # desktop integration: the browser for signing in, the desktop file
  # database, gio for unmounting a download, a Secret Service
  xdg-utils desktop-file-utils libglib2.0-bin gnome-keyring dbus
  fonts-dejavu-core fonts-quicksand
  # the input permission in Wayland sessions asks through pkexec
  pkexec
)

test=(
  # the formatting check
  clang-format
  # a real X server, input typing, monitors, keyring tools, private buses
  xvfb xdotool x11-xserver-utils x11-utils libsecret-tools x11-xkb-utils curl
  dbus-daemon dbus-bin
  # a real window manager for the guide's window, and an XEmbed system
  # tray, where the program draws its own tray menu
  openbox trayer
  # benchmark: Debian's own screen lockers, timed beside Quellpad's lock
  # (slock is in suckless-tools), and openssl, which gives their account a
  # password they can be unlocked with
  i3lock xtrlock suckless-tools xsecurelock openssl
  # the kernel's input devices (uinput, evdev) in a small virtual machine
  # that boots Debian's own kernel, with udev
  qemu-system-x86 linux-image-amd64 busybox-static xz-utils udev
  # libinput, as a compositor reads those devices, as a witness
  libinput-tools
  # the shade through XWayland above a native Wayland window, in a
  # headless wlroots compositor, with a native terminal and screenshots;
  # python3 speaks the protocol of its virtual pointer
  sway xwayland foot grim python3
  # Qt's Wayland platform, which Qt would pick in a Wayland session
  qt6-wayland
  # the AppStream metadata's validator
  appstream
  # a desktop's usual services, installed as on a user's machine: the
  # tests' own buses must not start them in place of their stand-ins
  xdg-desktop-portal
)

packages=("${build[@]}" "${run[@]}")
if [ "$what" = test ]; then
  packages+=("${test[@]}")
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
