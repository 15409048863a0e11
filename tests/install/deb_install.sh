#!/usr/bin/env bash
# Installs the built package with apt-get as a user does, starts the installed program under
# Xvfb, opens its manual from the help menu, removes the package and checks that it left
# nothing behind. As root.
#
#   tests/install/deb_install.sh build-deb
#
# It all happens in a copy-on-write view of this machine: an overlay whose lower layer is the
# root file system and whose upper layer is a tmpfs, mounted in a mount namespace of the test's
# own and entered with chroot. apt and dpkg work there on the machine's real package database
# and run the real triggers, yet the machine itself is never written to, and whatever the
# installation and the removal changed is exactly what the upper layer holds.
set -euo pipefail
here=$(realpath "$(dirname "$0")")
source_dir=$(realpath "$here/../..")
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }

# What apt, dpkg and their triggers keep of any installation and removal: their database,
# logs and caches. Anything else that the upper layer holds afterwards was left behind.
bookkeeping='^(var/lib/dpkg|var/lib/apt|var/cache/apt|var/cache/debconf|var/cache/man|var/cache/ldconfig|var/log|etc/ld\.so\.cache$)'

outer() {
    local out=${1:?usage: $0 PACKAGE_DIR}
    out=$(realpath "$out")
    [ "$(id -u)" -eq 0 ] || fail "the package test mounts an overlay and uses chroot: run it as root"
    local debs=("$out"/mirufon_*_amd64.deb)
    [ -f "${debs[0]}" ] && [ ${#debs[@]} -eq 1 ] || fail "expected one mirufon_*_amd64.deb in $out; run make deb"
    if dpkg-query -W -f='${Status}' mirufon 2>/dev/null | grep -q ' installed$'; then
        fail "mirufon is installed on this machine already; the test needs a machine without it"
    fi
    local report="$out/install-test"
    rm -rf "$report"
    mkdir -p "$report"
    local top
    top=$(mktemp -d /tmp/mirufon-deb.XXXXXX)
    local rc=0
    unshare --mount --propagation private -- "$0" --namespace "${debs[0]}" "$top" "$report" || rc=$?
    rmdir "$top"
    [ "$rc" -eq 0 ] || exit "$rc"
    echo PASS
}

# In the test's own mount namespace: everything mounted here goes away with it.
namespace() {
    local deb=$1 top=$2 report=$3
    mount -t tmpfs -o mode=0755 mirufon-deb "$top"
    mkdir "$top/upper" "$top/work" "$top/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$top/upper,workdir=$top/work" "$top/root"
    local root=$top/root
    mount --rbind /proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 mirufon-deb-tmp "$root/tmp"
    # The tests' scripts read-only, and the report where it outlives the test.
    mkdir -p "$root$source_dir" "$root$report"
    mount --bind -o ro "$source_dir" "$root$source_dir"
    mount --bind "$report" "$root$report"
    mkdir "$root/tmp/package"
    cp "$deb" "$root/tmp/package/"
    chmod -R a+rX "$root/tmp/package"

    chroot "$root" "$here/deb_install.sh" --chroot "/tmp/package/$(basename "$deb")" "$report"

    # Whatever the upper layer holds that the machine does not have, or has otherwise, was left.
    local left=()
    local path
    while IFS= read -r -d '' path; do
        local rel=${path#"$top/upper/"}
        [[ "$rel" =~ $bookkeeping ]] && continue
        case "/$rel" in
            /proc | /sys | /dev | /tmp | "$source_dir" | "$source_dir"/* | "$report" | "$report"/*) continue ;;
        esac
        if [ -c "$path" ]; then
            left+=("removed /$rel")
        elif [ -d "$path" ] && [ ! -L "$path" ]; then
            [ -d "/$rel" ] || left+=("directory /$rel")
        elif [ -L "$path" ]; then
            [ "$(readlink "$path")" = "$(readlink "/$rel" 2>/dev/null)" ] || left+=("link /$rel")
        else
            cmp -s "$path" "/$rel" || left+=("file /$rel")
        fi
    done < <(find "$top/upper" -mindepth 1 -print0)
    if [ ${#left[@]} -gt 0 ]; then
        printf '%s\n' "${left[@]}" >"$report/left-behind.txt"
        fail "the removal left behind: $(printf '%s; ' "${left[@]}")(list in $report/left-behind.txt)"
    fi
}

# Inside the overlay, as on a machine of its own.
in_chroot() {
    local deb=$1 report=$2
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y "$deb" >"$report/apt-install.log" 2>&1 ||
        { tail -n 20 "$report/apt-install.log" >&2; fail "apt-get install $deb failed; see $report/apt-install.log"; }
    local version
    version=$(dpkg-deb -f "$deb" Version)
    [ "$(dpkg-query -W -f='${Status} ${Version}' mirufon)" = "install ok installed $version" ] ||
        fail "expected mirufon $version installed; dpkg says: $(dpkg-query -W -f='${Status} ${Version}' mirufon)"
    dpkg -L mirufon >"$report/files.txt"
    for file in /usr/bin/mirufon /usr/share/mirufon/MANUAL.TXT /usr/share/applications/org.example.mirufon.desktop \
        /usr/share/icons/hicolor/32x32/apps/mirufon.png /usr/share/metainfo/org.example.mirufon.metainfo.xml \
        /usr/share/man/man1/mirufon.1.gz; do
        grep -qx "$file" "$report/files.txt" && [ -e "$file" ] || fail "expected the package to install $file"
    done

    # The installed program: its manual from the help menu, and what it loads while it runs.
    E2E_OUT_ROOT="$report" LANG=C.UTF-8 bash "$source_dir/tests/e2e/open_with.sh" /usr/bin/mirufon ||
        fail "the installed program failed the help menu's test; see $report/open_with"
    E2E_OUT_ROOT="$report" LANG=C.UTF-8 bash "$here/installed_loads.sh" /usr/bin/mirufon ||
        fail "the installed program loads what its package does not bring; see $report/installed_loads"

    apt-get purge -y mirufon >"$report/apt-purge.log" 2>&1 ||
        { tail -n 20 "$report/apt-purge.log" >&2; fail "apt-get purge mirufon failed; see $report/apt-purge.log"; }
    local status
    status=$(dpkg-query -W -f='${Status}' mirufon 2>/dev/null || true)
    [ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] ||
        fail "expected mirufon gone after the purge; dpkg says: $status"
    local file
    while IFS= read -r file; do
        [ -d "$file" ] && continue
        [ ! -e "$file" ] && [ ! -L "$file" ] || fail "the purge left $file"
    done <"$report/files.txt"
}

case "${1:-}" in
    --namespace) shift; namespace "$@" ;;
    --chroot) shift; in_chroot "$@" ;;
    *) outer "$@" ;;
esac
