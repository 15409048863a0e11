#!/usr/bin/env bash
# Takes the README's and the metainfo's screenshots from the real program under Xvfb:
#   tools/screenshots/take.sh build/mirufon docs
# As root: the files shown live in /home/taro/写真 on a tmpfs mounted over /home in a mount
# namespace of this script's own, so no path of the machine shows and nothing of it changes.
set -euo pipefail
program=$(realpath "${1:?usage: $0 PROGRAM DOCS_DIR}")
docs=$(realpath "${2:?usage: $0 PROGRAM DOCS_DIR}")
here=$(dirname "$(realpath "$0")")

if [ -z "${MIRUFON_SHOTS_NS:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "$0: run as root (it mounts a tmpfs over /home privately)" >&2; exit 1; }
    MIRUFON_SHOTS_NS=1 exec unshare --mount --propagation private "$0" "$program" "$docs"
fi
mount -t tmpfs -o size=16m,mode=0755 mirufon-shots /home

# The harness's own files go there too (hidden, so the directory lists leave them out).
export E2E_OUT_ROOT=/home/.shots
source "$here/../../tests/e2e/lib.sh"
source "$here/../../tests/e2e/places.sh"
e2e_init "$program"

photos=/home/taro/写真
mkdir -p "$photos/アルバム" "$photos/旅行"
for n in $(seq -w 1 12); do head -c $((10#$n * 1000)) /dev/zero >"$photos/DSC00$n.JPG"; done

e2e_start_x
e2e_start_wm
# Where the controls lie, from a start of the program of its own: the pictures are taken without
# the accessibility bridge.
e2e_learn_places

# The main window: every photo in the rename list, with the fixed part TRIP.
e2e_start_app "$photos"
main=$(e2e_find_window 'ﾐﾙﾌｫﾝ Ver1.2a' 30)
e2e_wait_mapped "$main"
e2e_note_client "$main" 362
e2e_click_client "$main" "${file_row0[@]}"
e2e_key "$main" ctrl+a
e2e_click_client "$main" "${add_button[@]}"
e2e_click_client "$main" "${fixed_part[@]}"
e2e_key "$main" ctrl+a
e2e_type "$main" TRIP
# The rename list from its top, and no text cursor in Text2.
e2e_click_client "$main" "${list3[0]}" "${list3[1]}"
e2e_key "$main" Home
sleep 0.5
e2e_shot "$main" "$docs/main-window.png"

# The file operations window, opened with the filing-cabinet button; the destination is the
# subdirectory 旅行 and three photos are selected.
e2e_click_client "$main" "${rfile_button[@]}"
copy=$(e2e_find_window 'ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)' 20)
e2e_wait_mapped "$copy"
e2e_note_client "$copy" 331
e2e_click_client "$copy" "${ndir_list[@]}"
e2e_key "$copy" End Return
e2e_click_client "$copy" "${ofile_row0[@]}"
e2e_key "$copy" shift+Down shift+Down
sleep 0.5
e2e_shot "$copy" "$docs/file-operations.png"
