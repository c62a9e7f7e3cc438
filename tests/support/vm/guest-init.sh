#!/bin/busybox sh
# The test machine's first process: reaches the host's file system over
# virtio-9p (read-only, and the run's own folder writable at its host path)
# and hands over to the run's script there. The kernel hands the folder's
# path over as qpshare.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
while read -r module; do
  insmod "/modules/$module" || echo "guest: cannot load $module"
done </modules/order

say() { echo "guest: $*" >/dev/console; }
host=/host
if ! mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 hostroot "$host"; then
  say "cannot mount the host's file system"
  poweroff -f
fi
mount -t devtmpfs dev "$host/dev"
mkdir -p "$host/dev/pts" "$host/dev/shm" 2>/dev/null
mount -t devpts devpts "$host/dev/pts"
mount -t tmpfs shm "$host/dev/shm"
mount -t proc proc "$host/proc"
mount -t sysfs sys "$host/sys"
# The guest writes only below /run (the host's /tmp may hold the very build
# being tested, so it stays visible, read-only).
mount -t tmpfs run "$host/run"
mkdir -p "$host$qpshare"
if ! mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share "$host$qpshare"; then
  say "cannot mount the run's folder at $qpshare"
  poweroff -f
fi
# The host's tree becomes the root, and its shell the first process: not a
# chroot, which udev and its tools refuse to serve. The run's script powers
# the machine off when it is done.
exec switch_root "$host" /bin/sh "$qpshare/guest-run.sh" </dev/console >/dev/console 2>&1
