#!/usr/bin/env bash
# Makes what the test machine boots, into OUT_DIR: the kernel (the plain ELF
# image unpacked from Debian's compressed one, which boots seconds faster
# than the compressed one decompressing itself under emulation) and a small
# initramfs of busybox plus the modules that reach the host's file system
# over virtio-9p. Rebuilt only when the kernel or this script is newer.
#
#   build-initramfs.sh OUT_DIR
# Prints the kernel's path and the initramfs's path, one a line.
set -euo pipefail

out=${1:?usage: build-initramfs.sh OUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)

fail() {
  echo "build-initramfs: $*" >&2
  exit 1
}

# The newest installed kernel, unless one is named.
kernel=${QUELLPAD_VM_KERNEL:-}
if [ -z "$kernel" ]; then
  kernel=$(ls -1 /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1 || true)
fi
[ -n "$kernel" ] && [ -r "$kernel" ] ||
  fail "no kernel in /boot (install linux-image-amd64: scripts/install-deps.sh)"
release=${kernel##*/vmlinuz-}
modules=/lib/modules/$release
[ -r "$modules/modules.dep" ] || fail "no modules for kernel $release in $modules"
busybox=$(command -v busybox 2>/dev/null || true)
[ -n "$busybox" ] || fail "no busybox (install busybox-static)"
# The initramfs runs before any library is reachable.
if ldd "$busybox" >/dev/null 2>&1; then
  fail "$busybox is linked dynamically (install busybox-static)"
fi

mkdir -p "$out"
initramfs=$out/initramfs-$release.cpio.gz
elf=$out/vmlinux-$release
stamp=$out/.stamp-$release
if [ -s "$initramfs" ] && [ -f "$stamp" ] && [ "$stamp" -nt "$kernel" ] && [ "$stamp" -nt "$0" ] &&
  [ "$stamp" -nt "$here/guest-init.sh" ]; then
  if [ -s "$elf" ]; then echo "$elf"; else echo "$kernel"; fi
  echo "$initramfs"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quellpad-initramfs.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The uncompressed kernel: the XZ stream inside the bzImage, unpacked. xz
# complains about what follows the stream; what matters is an ELF file.
rm -f "$elf"
if command -v xz >/dev/null; then
  offset=$(grep -abo $'\xfd7zXZ\x00' "$kernel" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
  if [ -n "$offset" ]; then
    tail -c +"$((offset + 1))" "$kernel" | xz -dc >"$work/vmlinux" 2>/dev/null || true
    if [ "$(head -c 4 "$work/vmlinux" 2>/dev/null)" = $'\x7fELF' ]; then
      mv "$work/vmlinux" "$elf"
    fi
  fi
fi

# The modules for virtio-9p, each after what it needs (modules.dep lists a
# module's needs nearest first).
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,host,modules}
: >"$root/modules/order"
declare -A loaded=()
add_module() {
  local name=$1 line path dep
  line=$(grep -E "(^|/)$name\.ko(\.[a-z]+)?:" "$modules/modules.dep" | head -n 1 || true)
  if [ -z "$line" ]; then
    # Built into the kernel: nothing to load.
    grep -qE "/$name\.ko" "$modules/modules.builtin" 2>/dev/null ||
      fail "module $name is neither built in nor in $modules"
    return 0
  fi
  path=${line%%:*}
  [ -n "${loaded[$path]:-}" ] && return 0
  local deps=(${line#*:}) i
  for ((i = ${#deps[@]} - 1; i >= 0; i--)); do
    dep=${deps[$i]##*/}
    add_module "${dep%%.ko*}"
  done
  [ -n "${loaded[$path]:-}" ] && return 0
  loaded[$path]=1
  case "$path" in
    *.ko) cp "$modules/$path" "$root/modules/" ;;
    *.ko.xz) xz -dc "$modules/$path" >"$root/modules/$(basename "${path%.xz}")" ;;
    *.ko.zst) zstd -qdc "$modules/$path" >"$root/modules/$(basename "${path%.zst}")" ;;
    *) fail "cannot unpack module $path" ;;
  esac
  basename "${path%.ko*}.ko" >>"$root/modules/order"
}
for module in virtio_pci 9pnet_virtio 9p; do
  add_module "$module"
done

cp "$busybox" "$root/bin/busybox"
cp "$here/guest-init.sh" "$root/init"
chmod 755 "$root/init" "$root/bin/busybox"
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null) | gzip -1 >"$work/initramfs.cpio.gz"
mv "$work/initramfs.cpio.gz" "$initramfs"
touch "$stamp"
if [ -s "$elf" ]; then echo "$elf"; else echo "$kernel"; fi
echo "$initramfs"
