#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the tree holds what a desktop needs.
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
[ -x "$prefix/bin/mirufon" ] || fail "expected the program at bin/mirufon"
[ -s "$prefix/share/mirufon/MANUAL.TXT" ] || fail "expected the manual at share/mirufon/MANUAL.TXT"
id=org.example.mirufon
entry="$prefix/share/applications/$id.desktop"
[ -f "$entry" ] || fail "expected the desktop entry at share/applications/$id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
grep -qx 'Name=ミルフォン' "$entry" || fail "expected the entry's Japanese name"
grep -qx 'Icon=mirufon' "$entry" || fail "expected the entry to name the icon mirufon"
icon="$prefix/share/icons/hicolor/32x32/apps/mirufon.png"
[ -f "$icon" ] || fail "expected the icon at share/icons/hicolor/32x32/apps/mirufon.png"
size=$(identify -format '%wx%h' "$icon")
[ "$size" = 32x32 ] || fail "expected a 32x32 icon; it is $size"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "expected the metainfo at share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate refuses $metainfo"
# Software centres find the program through these two; both must name what is installed.
grep -q "<id>$id</id>" "$metainfo" || fail "expected the metainfo's id to be $id, the desktop entry's"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "expected the metainfo to launch $id.desktop"
for shot in $(grep -o '<image>[^<]*</image>' "$metainfo" | sed 's|.*/docs/||; s|</image>||'); do
    [ -s "$(dirname "$0")/../../docs/$shot" ] || fail "the metainfo shows docs/$shot, which the repository lacks"
done
echo PASS
