#!/usr/bin/env bash
# A USB stick pulled in the middle of a move. The destination is an ext4 file system on a drive
# that can be made to fail (tests/proof/failingdisk.cpp, a loop device over a FUSE file); part-way
# through a move of the real program to it, the drive starts failing every read and write, the
# mount is detached lazily and its folder removed, as desktop automounters do. Afterwards the
# drive is read as it was left (a copy of its bytes, mounted, so that its journal is replayed):
# every original the move deleted must have its whole copy there.
#
#   tests/proof/pull.sh PROGRAM     as root: it mounts tmpfs, FUSE and ext4 file systems itself
#
# MIRUFON_PULL_SEED replays a run; MIRUFON_PULL_PULLS: pulls of each move (6). What each pull
# left is in the test's folder; the table in summary.txt.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/../e2e/pixels.sh"
source "$(dirname "$0")/midmove.sh"
e2e_init "$@"
tools=${PROOF_TOOLS:?the folder of pullat, failingdisk and crashcheck}

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to mount a tmpfs, a FUSE file system and an ext4 image"
    exit 77
fi
if [ ! -x "$tools/failingdisk" ]; then
    echo "SKIP: the failing disk was not built (no libfuse3 found by pkg-config)"
    exit 77
fi
[ -w /dev/fuse ] || { echo "SKIP: no usable /dev/fuse"; exit 77; }
for tool in mkfs.ext4 losetup mountpoint convert; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/setup.sh"
done
for helper in pullat crashcheck; do
    [ -x "$tools/$helper" ] || e2e_fail "$tools/$helper is missing; build first"
done

seed=${MIRUFON_PULL_SEED:-$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')}
pulls=${MIRUFON_PULL_PULLS:-6}
RANDOM=$seed
e2e_log "seed $seed (MIRUFON_PULL_SEED=$seed replays it), $pulls pulls a move"

# --- The scratch file systems and the drive, removed on exit ----------------------------------

scratch=
loop=
pull_detach() {
    local m
    for m in "$scratch/seen" "$scratch/home/media/STICK"; do
        mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
    done
    [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
    # The loop device lets go of the drive once the lazily detached file system is gone.
    for _ in $(seq 100); do
        if [ -z "$loop" ] || ! losetup "$loop" >/dev/null 2>&1; then break; fi
        sleep 0.1
    done
    loop=
    mountpoint -q "$scratch/disk" && { umount "$scratch/disk" || umount -l "$scratch/disk"; }
    return 0
}
pull_cleanup() {
    local rc=$?
    set +e
    xb_stop_app
    if [ -n "$scratch" ]; then
        pull_detach
        local m
        for m in "$scratch/drive" "$scratch/home"; do
            mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
        done
        rm -rf "$scratch"
    fi
    (exit "$rc")
    e2e_cleanup
}
trap pull_cleanup EXIT

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirufon-pull.XXXXXX")
XB_ROOT=$scratch
mkdir "$scratch/home" "$scratch/drive" "$scratch/disk" "$scratch/seen"
# The originals, and the folder the desktop mounts sticks in, on a volume of their own; the
# drive's bytes on another.
mount -t tmpfs -o size=512m,mode=0755 mirufon-pull "$scratch/home" || e2e_fail "cannot mount a tmpfs"
mount -t tmpfs -o size=512m,mode=0755 mirufon-drive "$scratch/drive" || e2e_fail "cannot mount a tmpfs"
mkdir "$scratch/home/media"

# A fresh stick at $scratch/home/media/STICK: an empty ext4 file system on the failing drive.
pull_insert() {
    rm -f "$scratch/drive/image" "$scratch/drive/pulled"
    truncate -s 160M "$scratch/drive/image"
    mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$scratch/drive/image" ||
        e2e_fail "cannot make the ext4 image"
    "$tools/failingdisk" "$scratch/drive/image" "$scratch/disk" "$scratch/drive/pulled" ||
        e2e_fail "cannot mount the failing disk"
    loop=$(losetup -f --show "$scratch/disk/disk") || e2e_fail "cannot make a loop device"
    mkdir "$scratch/home/media/STICK"
    mount "$loop" "$scratch/home/media/STICK" || e2e_fail "cannot mount the stick"
    rmdir "$scratch/home/media/STICK/lost+found"
    sync -f "$scratch/home/media/STICK"
}

# --- One pull ----------------------------------------------------------------------------------

files=2000
declare -A P_RUNS P_LOST P_GONE P_ENDED
failed=0
runs=0

# A move ($1) of files from the home volume to the stick, the drive pulled part-way.
pull_once() {
    local how=$1 k=$2 out="$E2E_OUT/$1-$2" src="$scratch/home/src-$1-$2"
    local dst="$scratch/home/media/STICK" said figures rc=0
    pull_insert
    mm_files "$src" "$out" "$files" 512 8192 "$how"
    "$tools/crashcheck" snap "$out.before" "$src"
    mm_ready "$how" "$src" "$dst"
    local at=$((files * (10 + RANDOM % 81) / 100)) delay=$((RANDOM % 2001))
    said=$("$tools/pullat" --mount "$dst" --names "$out.new" --at "$at" \
        --switch "$scratch/drive/pulled" --delay-us "$delay" --timeout 300) ||
        e2e_fail "pullat failed: $said"
    mm_finish "$how"
    pull_detach
    # The drive as it was left: its bytes since the pull are those it had.
    cp --sparse=always "$scratch/drive/image" "$scratch/drive/seen"
    mount -o loop "$scratch/drive/seen" "$scratch/seen" || e2e_fail "cannot mount what the drive holds"
    figures=$("$tools/crashcheck" check "$out.before" "$out.pairs" move "$src" "$scratch/seen" \
        2>"$out.problems") || rc=$?
    [ "$rc" -le 1 ] || e2e_fail "crashcheck could not check $out: $(cat "$out.problems")"
    umount "$scratch/seen"
    rm -f "$scratch/drive/seen"
    printf '%s\n' "$said" "$figures" "$MM_ENDED" >"$out.check"
    local total arrived sources_gone lost foreign both window temporaries unexpected
    eval "$figures" # total=... arrived=... as crashcheck prints them
    e2e_log "$how $k: pulled at $at arrivals + $delay us ($said); $figures; the move ended: $MM_ENDED"
    runs=$((runs + 1))
    P_RUNS[$how]=$((P_RUNS[$how] + 1))
    P_LOST[$how]=$((P_LOST[$how] + lost))
    P_GONE[$how]=$((P_GONE[$how] + sources_gone))
    P_ENDED[$how]="${P_ENDED[$how]} $MM_ENDED"
    if [ "$lost" -gt 0 ]; then
        failed=1
        printf 'FAIL: %s: %s originals were deleted whose copies are not on the pulled drive:\n' \
            "$how" "$lost" >&2
        grep -F 'nowhere' "$out.problems" >&2 || true
    fi
    rm -rf "$src"
}

started=$(date +%s)
e2e_start_x
e2e_start_wm
for how in rename copymode; do
    P_RUNS[$how]=0 P_LOST[$how]=0 P_GONE[$how]=0 P_ENDED[$how]=
    for ((k = 1; k <= pulls; k++)); do
        pull_once "$how" "$k"
    done
done

{
    printf 'A drive pulled mid-move, seed %s, %s s, commit %s\n' "$seed" "$(($(date +%s) - started))" \
        "$(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    printf '%-9s %5s %17s %14s  %s\n' move pulls 'originals deleted' 'copies missing' 'the move ended'
    for how in rename copymode; do
        printf '%-9s %5s %17s %14s %s\n' "$how" "${P_RUNS[$how]}" "${P_GONE[$how]}" "${P_LOST[$how]}" \
            "${P_ENDED[$how]}"
    done
} | tee "$E2E_OUT/summary.txt"
[ "$failed" -eq 0 ] || e2e_fail "a move deleted originals whose copies never reached the pulled drive (seed $seed)"
echo PASS
