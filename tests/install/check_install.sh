#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks that the tree holds what a desktop needs,
# and that the manual, the metainfo and the package's changelog name the build's version.
set -euo pipefail
build=$1 prefix=$2 version=$3 date=$4
source=$(dirname "$0")/../..
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
[ -x "$prefix/bin/mirufon" ] || fail "expected the program at bin/mirufon"
[ -s "$prefix/share/mirufon/MANUAL.TXT" ] || fail "expected the manual at share/mirufon/MANUAL.TXT"
grep -q "ミルフォン  Version $version   取扱説明書" "$prefix/share/mirufon/MANUAL.TXT" ||
    fail "expected the manual's title to say Version $version; it says: $(sed -n 2p "$prefix/share/mirufon/MANUAL.TXT")"
page="$prefix/share/man/man1/mirufon.1"
[ -f "$page" ] || fail "expected the manual page at share/man/man1/mirufon.1"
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
release=$(grep -o '<release [^>]*>' "$metainfo" || true)
[ "$release" = "<release version=\"$version\" date=\"$date\"/>" ] ||
    fail "expected the metainfo to list the release $version of $date; it has: ${release:-none}"
# The package is built from debian/changelog: its newest entry is this version, of this day.
entry=$(head -n 1 "$source/debian/changelog")
[[ "$entry" == "mirufon ($version) "* ]] || fail "expected debian/changelog to begin with version $version; it begins: $entry"
when=$(grep -m 1 '^ -- ' "$source/debian/changelog" | sed 's/.*>  //')
[ "$(date -u -d "$when" +%F)" = "$date" ] || fail "expected debian/changelog's newest entry to be of $date; it is of $when"
for shot in $(grep -o '<image>[^<]*</image>' "$metainfo" | sed 's|.*/docs/||; s|</image>||'); do
    [ -s "$source/docs/$shot" ] || fail "the metainfo shows docs/$shot, which the repository lacks"
done
echo PASS
