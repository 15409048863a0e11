#!/usr/bin/env bash
# Installs what the project needs, and only what is missing: "run" what building and running the
# program needs; "test" (the default) also what the tests, benchmarks and proofs need; "deb" also
# what `make deb` needs to build and check the package. Builds configured in the directories
# named after it are configured again once something was installed, so that they find it.
set -euo pipefail

# The program with its fonts, and Xvfb with xdotool and imagemagick for its screenshot where
# there is no display.
packages=(qt6-base-dev cmake g++ make fonts-ipafont fonts-dejavu-core fonts-unifont xvfb xdotool imagemagick)
if [ "${1:-test}" != run ]; then
  packages+=(desktop-file-utils appstream openbox x11-utils libfuse3-dev fuse3 pkg-config
    # the benchmarks under Xvfb: their click, their watch on painting, peers and ext4 image
    libxtst-dev libxdamage-dev rename mmv e2fsprogs libbenchmark-dev
    # the walk through the whole program finds its controls through AT-SPI on a bus of its own
    python3-pyatspi at-spi2-core dbus-daemon dbus-bin
    # the end-to-end check of what a double-click starts
    strace
    # the power-cut proof snapshots an ext4 image by a reflink copy on an XFS of its own; the
    # copy tests clone files on XFS and btrfs images
    xfsprogs btrfs-progs
    # `make fuzz`: libFuzzer and the sanitizers come with clang
    clang-14 libclang-rt-14-dev
    # the start-up test again in a Wayland session: a headless compositor and Qt's platform for it
    weston qt6-wayland
    # memory cards and Windows disks in the tests, where the kernel has no driver for them
    dosfstools fusefat exfatprogs exfat-fuse ntfs-3g)
fi
if [ "${1:-}" = deb ]; then
  packages+=(debhelper dpkg-dev fakeroot lintian)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
# sudo may ask for a password only where someone can answer it.
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
  as_root=(sudo)
else
  echo "setup: cannot install ${missing[*]}: not root and no sudo; install them with apt-get and run again" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another install in progress (a desktop's updates, a second terminal) is waited for, not failed.
apt=("${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600)
# A fresh machine may have no package lists yet.
if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi
for build in "${@:2}"; do
  if [ -f "$build/CMakeCache.txt" ]; then touch "$build/CMakeCache.txt"; fi
done
