#!/usr/bin/env bash
# Builds the Debian package from a copy of the source tree in $1 (dpkg-buildpackage writes
# beside the tree it builds) and checks it with lintian: an error or a warning fails.
#   scripts/deb.sh build-deb   ->  build-deb/mirufon_<version>_amd64.deb
set -euo pipefail
out=$(realpath -m "${1:?usage: $0 OUTPUT_DIR}")
src=$(realpath "$(dirname "$0")/..")
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
tree="$out/mirufon-$version"

# The tree as it is, without the builds, the repository and what a build in place left.
rm -rf "$out"
mkdir -p "$tree"
tar -C "$src" --exclude=./.git --exclude='./build' --exclude='./build-*' --exclude='./obj-*' \
    --exclude=./debian/mirufon --exclude=./debian/.debhelper --exclude=./debian/tmp \
    --exclude='./debian/*.substvars' --exclude='./debian/*debhelper*' --exclude=./debian/files \
    -cf - . | tar -C "$tree" -xf -

(cd "$tree" && dpkg-buildpackage -us -uc -j"${JOBS:-6}") >"$out/build.log" 2>&1 || {
    tail -n 40 "$out/build.log" >&2
    echo "deb: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
}
changes="$out/mirufon_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes"
rc=0
# Named from its own folder: lintian skips a package whose path is not plain ASCII.
(cd "$out" && lintian --info --display-info --fail-on error,warning "${changes##*/}") \
    >"$out/lintian.txt" 2>&1 || rc=$?
cat "$out/lintian.txt"
[ "$rc" -eq 0 ] || { echo "deb: lintian found errors or warnings" >&2; exit 1; }
ls "$out"/mirufon_"${version}"_*.deb
