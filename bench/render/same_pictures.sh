#!/usr/bin/env bash
# Whether two builds render the same pictures: each shape of shapes.sh, or request of
# phone_folders.sh (turned-40, upright-40, slides-20, ...), is rendered through the command driver
# of both builds, and every decoded frame of the two videos is compared, by its checksum and by its
# PSNR.
#
#   bash bench/render/same_pictures.sh OLD_BUILD NEW_BUILD [SHAPE...]
#
# Uses the media and requests that shapes.sh and phone_folders.sh make (run them first, with 0
# pairs if nothing is to be timed). Prints per shape the frame counts, how many frames are
# identical and the lowest PSNR of any frame ("inf" when all are identical). With
# REELSMITH_SAME_CRF=0 both builds encode losslessly, so that what is compared is the pictures the
# graphs make, without the encoder's own losses, which differ as soon as any frame differs.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
shift 2
shapes=("$@")
((${#shapes[@]})) || shapes=(png jpeg photos clip alpha)
bench_dir=${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}
compare=$bench_dir/same-pictures
mkdir -p "$compare"
ffmpeg=$new/ffmpeg

for shape in "${shapes[@]}"; do
    request=$bench_dir/shapes/$shape.request.jsonl
    [[ -f $request ]] || request=$bench_dir/phone/$shape.request.jsonl
    [[ -f $request ]] ||
        { echo "no request for $shape: run shapes.sh or phone_folders.sh first" >&2; exit 1; }
    for side in old new; do
        build=$old
        [[ $side == new ]] && build=$new
        video=$compare/$shape-$side.mp4
        rm -f "$video" "$video.partial"
        python3 -c '
import json, sys
line = json.loads(open(sys.argv[1]).read())
line["args"]["opts"]["output"] = sys.argv[2]
if sys.argv[3]:
    line["args"]["opts"]["crf"] = int(sys.argv[3])
print(json.dumps(line))' "$request" "$video" "${REELSMITH_SAME_CRF:-}" | "$build/command-driver" >"$compare/$shape-$side.events"
        grep -q '"render-done"' "$compare/$shape-$side.events" ||
            { echo "$shape: the $side build did not finish" >&2; exit 1; }
        "$ffmpeg" -hide_banner -loglevel error -i "$video" -map 0:v -f framemd5 - |
            grep -v '^#' | awk -F, '{print $NF}' >"$compare/$shape-$side.sums"
    done
    identical=$(paste "$compare/$shape-old.sums" "$compare/$shape-new.sums" | awk '$1 == $2' | wc -l)
    "$ffmpeg" -hide_banner -loglevel error -i "$compare/$shape-old.mp4" -i "$compare/$shape-new.mp4" \
        -lavfi "[0:v][1:v]psnr=stats_file=$compare/$shape.psnr" -f null -
    lowest=$(awk '{for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) {split($i, v, ":"); print v[2]}}' \
        "$compare/$shape.psnr" | sort -g | sed -n 1p)
    printf '%-7s frames %s / %s, identical %s, lowest PSNR %s dB\n' "$shape" \
        "$(wc -l <"$compare/$shape-old.sums")" "$(wc -l <"$compare/$shape-new.sums")" "$identical" \
        "$lowest"
done
