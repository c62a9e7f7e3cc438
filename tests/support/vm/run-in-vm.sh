#!/usr/bin/env bash
# Runs programs inside a small virtual machine that boots Debian's own
# kernel, where the kernel's input devices are real: uinput makes keyboards
# and mice, evdev serves them, udev follows them. The guest sees the host's
# file system read-only (the build tree too) and runs each program as root,
# in order, in one boot. Nothing of the host's input is touched, and the
# guest has no network.
#
#   run-in-vm.sh [--timeout SECONDS] [--work DIR] [--] PROGRAM...
#
# Exits with 0 when every program did, else with the first failure's code;
# on failure prints everything the guest said. The environment variables
# named in QUELLPAD_VM_ENV (space-separated), and a few of the test
# runner's, are handed to the programs.
set -euo pipefail

timeout_seconds=240
work=${QUELLPAD_VM_WORK:-${QUELLPAD_BINARY_DIR:-${TMPDIR:-/tmp}}/vm}
while [ $# -gt 0 ]; do
  case "$1" in
    --timeout) shift; timeout_seconds=$1 ;;
    --work) shift; work=$1 ;;
    --) shift; break ;;
    -*) echo "run-in-vm: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "usage: run-in-vm.sh [--timeout S] [--work DIR] [--] PROGRAM..." >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "run-in-vm: $*" >&2
  exit 1
}

qemu=$(command -v qemu-system-x86_64 2>/dev/null || true)
busybox=$(command -v busybox 2>/dev/null || true)
[ -n "$busybox" ] || fail "busybox is missing (install busybox-static: scripts/install-deps.sh)"
[ -n "$qemu" ] || fail "qemu-system-x86_64 is missing (install qemu-system-x86: scripts/install-deps.sh)"
mkdir -p "$work"
work=$(cd "$work" && pwd)
boot=$("$here/build-initramfs.sh" "$work") || fail "could not make the guest's kernel and initramfs"
kernel=$(sed -n 1p <<<"$boot")
initramfs=$(sed -n 2p <<<"$boot")

for program in "$@"; do
  case "$program" in
    /run/* | /proc/* | /sys/* | /dev/*)
      fail "$program: the guest has its own $(cut -d/ -f2 <<<"$program"), where the host's files are not seen" ;;
    /*) ;;
    *) fail "$program: give programs by absolute path (the guest has no working directory of ours)" ;;
  esac
  [ -x "$program" ] || fail "$program is not an executable file"
done

case "$work/" in
  /run/* | /proc/* | /sys/* | /dev/*) fail "$work: the guest cannot see this folder; use another --work" ;;
esac
share=$(mktemp -d "$work/run.XXXXXX")
log=$share/console.log
qemu_pid=
cleanup() {
  if [ -n "$qemu_pid" ]; then
    kill "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
  fi
  rm -rf "$share"
}
trap cleanup EXIT

# What the programs find in their environment: a home and runtime folder of
# their own on the guest's tmpfs, and the test runner's settings.
{
  echo "export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
  echo "export HOME=/run/test/home TMPDIR=/run/test/tmp XDG_RUNTIME_DIR=/run/test/runtime"
  echo "export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8"
  for name in QUELLPAD_BINARY_DIR QUELLPAD_SOURCE_DIR ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS QT_LOGGING_RULES \
    ${QUELLPAD_VM_ENV:-}; do
    if [ -n "${!name+set}" ]; then
      printf 'export %s=%q\n' "$name" "${!name}"
    fi
  done
} >"$share/env"

{
  echo "set -u"
  echo ". '$share/env'"
  echo "mkdir -p \"\$HOME\" \"\$TMPDIR\" \"\$XDG_RUNTIME_DIR\"; chmod 700 \"\$XDG_RUNTIME_DIR\"; chmod 1777 \"\$TMPDIR\""
  echo "echo \"guest: kernel \$(uname -r), \$(nproc) cores\""
  # uinput makes the devices, evdev gives them their /dev/input nodes, udev
  # tags them (ID_INPUT_*) and announces them as on a desktop.
  echo "modprobe uinput && modprobe evdev || { echo 'guest: cannot load uinput and evdev'; echo 90 >'$share/rc'; exec '$busybox' poweroff -f; }"
  echo "udevd=/lib/systemd/systemd-udevd"
  echo "[ -x \$udevd ] || udevd=/usr/lib/systemd/systemd-udevd"
  echo "if ! \$udevd --daemon 2>/dev/null; then echo 'guest: systemd-udevd is missing (install udev)'; echo 91 >'$share/rc'; exec '$busybox' poweroff -f; fi"
  echo "udevadm trigger --action=add --subsystem-match=input >/dev/null 2>&1; udevadm settle --timeout=20"
  echo "rc=0"
  for program in "$@"; do
    printf 'echo "guest: running %s"\n' "$program"
    printf '%q; code=$?\n' "$program"
    printf 'echo "guest: %s exited with $code"\n' "$(basename "$program")"
    echo "[ \$rc -ne 0 ] || rc=\$code"
  done
  echo "echo \$rc >'$share/rc'"
  echo "sync"
  echo "exec '$busybox' poweroff -f"
} >"$share/guest-run.sh"

# TCG: the machine's own emulation, which works wherever qemu does (a
# paravirtual /dev/kvm cannot run a stock kernel). Two emulated cores keep
# the test's processes and udev apart, as on a real desktop.
"$qemu" -accel tcg -machine q35 -cpu max -smp 2 -m 1024 \
  -kernel "$kernel" -initrd "$initramfs" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init qpshare=$share" \
  -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
  -virtfs "local,path=$share,mount_tag=share,security_model=none,multidevs=remap" \
  -nic none -display none -monitor none -serial "file:$log" -no-reboot \
  </dev/null >"$share/qemu.log" 2>&1 &
qemu_pid=$!

deadline=$((SECONDS + timeout_seconds))
while kill -0 "$qemu_pid" 2>/dev/null; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    kill "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
    qemu_pid=
    echo "run-in-vm: the guest did not finish within $timeout_seconds s; what it said:" >&2
    cat "$log" >&2 2>/dev/null || true
    exit 124
  fi
  sleep 0.2
done
qemu_status=0
wait "$qemu_pid" || qemu_status=$?
qemu_pid=

if [ ! -s "$share/rc" ]; then
  echo "run-in-vm: the guest ended without a result (qemu exit $qemu_status)" >&2
  cat "$share/qemu.log" >&2 2>/dev/null || true
  echo "--- guest console:" >&2
  cat "$log" >&2 2>/dev/null || true
  exit 1
fi
rc=$(cat "$share/rc")
if [ "$rc" != 0 ]; then
  echo "run-in-vm: failed in the guest (exit $rc); what it said:" >&2
  cat "$log" >&2
  exit "$rc"
fi
# Passed: what the programs printed still goes to the log of the test.
grep -v '^\s*$' "$log" | grep -v '^\[' || true
exit 0
