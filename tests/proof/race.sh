#!/usr/bin/env bash
# Saves that race a move. While the real program moves files to another volume, another program
# (tests/proof/racer.cpp) saves new versions of them as editors and sync clients save, a
# temporary renamed over the name, each just ahead of the move's deletions of the originals.
# Afterwards every version it saved must still exist: under its name at the source, or under
# its new name at the destination; and the move must leave nothing of its own behind.
#
#   tests/proof/race.sh PROGRAM     as root: it mounts two tmpfs itself
#
# MIRUFON_RACE_SEED replays a run; MIRUFON_RACE_RUNS: moves of each kind (4). What each move
# left is in the test's folder; the table in summary.txt.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/../e2e/pixels.sh"
source "$(dirname "$0")/midmove.sh"
e2e_init "$@"
tools=${PROOF_TOOLS:?the folder of racer and crashcheck}

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to mount two tmpfs"
    exit 77
fi
for tool in mountpoint convert; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/setup.sh"
done
for helper in racer crashcheck; do
    [ -x "$tools/$helper" ] || e2e_fail "$tools/$helper is missing; build first"
done

seed=${MIRUFON_RACE_SEED:-$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')}
moves=${MIRUFON_RACE_RUNS:-4}
RANDOM=$seed
e2e_log "seed $seed (MIRUFON_RACE_SEED=$seed replays it), $moves moves of each kind"

scratch=
race_cleanup() {
    local rc=$?
    set +e
    xb_stop_app
    if [ -n "$scratch" ]; then
        local m
        for m in "$scratch/a" "$scratch/b"; do
            mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
        done
        rm -rf "$scratch"
    fi
    (exit "$rc")
    e2e_cleanup
}
trap race_cleanup EXIT

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirufon-race.XXXXXX")
XB_ROOT=$scratch
mkdir "$scratch/a" "$scratch/b"
mount -t tmpfs -o size=256m,mode=0755 mirufon-race-a "$scratch/a" || e2e_fail "cannot mount a tmpfs"
mount -t tmpfs -o size=256m,mode=0755 mirufon-race-b "$scratch/b" || e2e_fail "cannot mount a tmpfs"

files=1500
declare -A R_RUNS R_SAVED R_LOST R_ENDED
failed=0

race_once() {
    local how=$1 k=$2 out="$E2E_OUT/$1-$2"
    local src="$scratch/a/src-$1-$2" dst="$scratch/b/dst-$1-$2" temps="$scratch/a/saves-$1-$2"
    local said figures rc=0 left
    mkdir -p "$dst" "$temps"
    mm_files "$src" "$out" "$files" 256 8192 "$how"
    "$tools/racer" make "$temps" "$out.old"
    mm_ready "$how" "$src" "$dst"
    said=$("$tools/racer" run --dir "$src" --names "$out.old" --temps "$temps" --log "$out.saved" \
        --seed "$RANDOM" --timeout 300) || e2e_fail "the racer failed: $said"
    mm_finish "$how"
    figures=$("$tools/racer" check "$out.saved" "$out.pairs" "$src" "$dst" 2>"$out.problems") || rc=$?
    [ "$rc" -le 1 ] || e2e_fail "the racer could not check $out: $(cat "$out.problems")"
    left=$(find "$src" "$dst" -name '.~mirufon-*' | head -n 5)
    printf '%s\n' "$said" "$figures" "$MM_ENDED" >"$out.check"
    local saved at_source at_destination lost
    eval "$figures" # saved=... as the racer prints them
    e2e_log "$how $k: $said; $figures; the move ended: $MM_ENDED"
    R_RUNS[$how]=$((R_RUNS[$how] + 1))
    R_SAVED[$how]=$((R_SAVED[$how] + saved))
    R_LOST[$how]=$((R_LOST[$how] + lost))
    R_ENDED[$how]="${R_ENDED[$how]} $MM_ENDED"
    if [ "$rc" -ne 0 ]; then
        failed=1
        printf 'FAIL: %s: %s versions saved during the move are gone:\n' "$how" "$lost" >&2
        head -n 20 "$out.problems" >&2
    fi
    if [ -n "$left" ]; then
        failed=1
        printf 'FAIL: %s: the move left its own entries behind:\n%s\n' "$how" "$left" >&2
    fi
    rm -rf "$src" "$dst" "$temps"
}

started=$(date +%s)
e2e_start_x
e2e_start_wm
for how in rename copymode; do
    R_RUNS[$how]=0 R_SAVED[$how]=0 R_LOST[$how]=0 R_ENDED[$how]=
    for ((k = 1; k <= moves; k++)); do
        race_once "$how" "$k"
    done
done

{
    printf 'Saves racing a move, seed %s, %s s, commit %s\n' "$seed" "$(($(date +%s) - started))" \
        "$(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    printf '%-9s %5s %15s %14s  %s\n' move moves 'versions saved' 'versions lost' 'the move ended'
    for how in rename copymode; do
        printf '%-9s %5s %15s %14s %s\n' "$how" "${R_RUNS[$how]}" "${R_SAVED[$how]}" \
            "${R_LOST[$how]}" "${R_ENDED[$how]}"
    done
} | tee "$E2E_OUT/summary.txt"
[ "$failed" -eq 0 ] || e2e_fail "a move deleted versions it never copied, or left entries behind (seed $seed)"
echo PASS
