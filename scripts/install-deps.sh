#!/usr/bin/env bash
# Installs every Debian 12 package Quellpad needs to build, run and test.
# Needs root, or sudo for a normal user.
set -euo pipefail

packages=(
  # build
  cmake g++ ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libsecret-1-dev libglib2.0-dev
  libxcb1-dev libxcb-xkb-dev libxcb-xfixes0-dev
  libxcb-randr0-dev libxcb-screensaver0-dev libxcb-xtest0-dev
  # XInput 2: the tap's device grabs and the watchdog helper's raw events
  libxcb-xinput-dev
  libxkbcommon-dev libxkbcommon-x11-dev
  # the .deb: cpack's dependency list comes from dpkg-shlibdeps, which
  # looks at the programs through file
  dpkg-dev file
  # run: desktop integration
  xdg-utils desktop-file-utils libglib2.0-bin gnome-keyring dbus dbus-bin dbus-daemon
  # test: the AppStream metadata's validator
  appstream
  fonts-dejavu-core fonts-quicksand
  # test: real X server, input typing, monitors, keyring tools
  xvfb xdotool x11-xserver-utils x11-utils libsecret-tools x11-xkb-utils curl
  # test: a real window manager for the guide's window, and an XEmbed
  # system tray, where the program draws its own tray menu
  openbox trayer
  # benchmark: Debian's own screen lockers, timed beside Quellpad's lock
  i3lock xtrlock
  # test: the kernel's input devices (uinput, evdev) in a small virtual
  # machine that boots Debian's own kernel; udev, and libudev to find them
  qemu-system-x86 linux-image-amd64 busybox-static xz-utils udev libudev-dev
  # test: libinput, as a compositor reads those devices, as a witness
  libinput-tools
  # run: the input permission in Wayland sessions asks through pkexec
  pkexec
  # test: the shade through XWayland above a native Wayland window, in a
  # headless wlroots compositor, with a native terminal and screenshots
  sway xwayland foot grim
  # test: Qt's Wayland platform, which Qt would pick in a Wayland session
  qt6-wayland
)

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}"
