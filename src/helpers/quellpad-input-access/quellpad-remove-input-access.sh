#!/bin/sh
# Takes back the input access that quellpad-input-access gave: removes
# Quellpad's udev rule and has udev apply the rules without it. Run as root;
# a package's removal runs it too.
set -e
rm -f /etc/udev/rules.d/70-quellpad-input-access.rules
if command -v udevadm >/dev/null 2>&1; then
  udevadm control --reload 2>/dev/null || true
  udevadm trigger --subsystem-match=input --action=change 2>/dev/null || true
fi
