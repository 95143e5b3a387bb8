#!/usr/bin/env bash
# Render speed by shape of input: the application's whole render (a start_render request through
# the command driver, waiting for its final event) against the plain colour-correct encoder command
# a person would type for the same video, for five kinds of shot:
#
#   png      240 PNG frames of 1920x1080, already the output size
#   jpeg     240 JPEG frames of 1600x1200, fitted into 1920x1080 with bars
#   photos   a slideshow of 10 JPEG photos of 4000x3000, 3 s each (720 frames)
#   clip     a 1080p H.264 clip of 10 s with AAC sound, re-encoded with its sound
#   alpha    240 PNG frames of 1920x1080 with transparency, laid over black
#   alpha-dropped   the same frames, against the reference command as it stands, which drops the
#            transparency instead of laying the frames over black (not the same video: the
#            encoder then codes other pictures, at another cost)
#
#   bash bench/render/shapes.sh [BUILD_DIR] [PAIRS] [SHAPE...]
#
# BUILD_DIR defaults to build-bench, PAIRS to 5 (0 only makes the media and the requests), the
# shapes to all six. Every output is 24 fps,
# 1920x1080, H.264 at crf 20, preset medium, BT.709 limited range, index first. Media is made once
# in ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/shapes; results go to its results/ folder.
#
# Each pair is one hyperfine call with one run of each command; the order within a pair alternates
# (application first, then the plain command first), and every round runs each shape once, so that
# a change in the machine's load falls on both sides alike. hyperfine reports wall time and the user
# and system time of the whole process tree (the driver and its encoder runs). The summary gives per
# shape the medians of both, the median of the per-pair ratios (wall and CPU) and the load average
# before and after.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
pairs=${2:-5}
shift $(($# > 2 ? 2 : $#))
shapes=("$@")
((${#shapes[@]})) || shapes=(png jpeg photos clip alpha alpha-dropped)
work=${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/shapes
results=$work/results
mkdir -p "$work" "$results"

driver=$build/command-driver
ffmpeg=$build/ffmpeg
for tool in "$driver" "$ffmpeg"; do
    [[ -x $tool ]] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

make_media() {
    local made=$work/media/.made
    [[ -f $made ]] && return 0
    rm -rf "$work/media"
    mkdir -p "$work/media"/{png,jpeg,photos,alpha}
    local m=$work/media q=(-hide_banner -loglevel error -y)
    echo "making the media once in $m" >&2
    "$ffmpeg" "${q[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v 240 \
        "$m/png/f_%04d.png"
    "$ffmpeg" "${q[@]}" -f lavfi -i "testsrc2=size=1600x1200:rate=24,noise=alls=8:allf=t" \
        -frames:v 240 -q:v 3 "$m/jpeg/f_%04d.jpg"
    # Photos as a phone writes them: 12 megapixels, fine grain, about 5 MB each; free names, so
    # the scan makes them a slideshow.
    local names=(beach castle dinner forest garden harbour lake market sunset village) i
    for i in "${!names[@]}"; do
        "$ffmpeg" "${q[@]}" -f lavfi \
            -i "gradients=size=4000x3000:seed=$((i + 1)):nb_colors=5,noise=alls=6:allf=t,gblur=sigma=0.5" \
            -frames:v 1 -q:v 4 -update 1 "$m/photos/${names[i]}.jpg"
    done
    "$ffmpeg" "${q[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=24 \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 10 -ac 2 \
        -c:v libx264 -crf 18 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 \
        -color_trc bt709 -c:a aac -b:a 192k "$m/clip.mp4"
    "$ffmpeg" "${q[@]}" -f lavfi -i testsrc2=size=1920x1080:rate=24 \
        -f lavfi -i "gradients=size=1920x1080:rate=24:speed=0.02,format=gray" \
        -filter_complex "[0][1]alphamerge,format=rgba" -frames:v 240 "$m/alpha/f_%04d.png"
    touch "$made"
}
make_media

# The shot as the application's scan finds it, then the request the page would send.
python3 - "$driver" "$work" <<'PY'
import json, subprocess, sys
driver, work = sys.argv[1:]
sources = {"png": "png", "jpeg": "jpeg", "photos": "photos", "clip": "clip.mp4", "alpha": "alpha",
           "alpha-dropped": "alpha"}
for shape, source in sources.items():
    scan = subprocess.run([driver], input=json.dumps(
        {"cmd": "scan_sequence", "args": {"paths": [f"{work}/media/{source}"]}}) + "\n",
        capture_output=True, text=True, check=True).stdout
    cell = json.loads(scan.splitlines()[0])["ok"]["cells"][0]
    opts = {"cells": [cell], "fpsNum": 24, "fpsDen": 1, "crf": 20, "outWidth": 1920,
            "outHeight": 1080, "output": f"{work}/{shape}-app.mp4", "retime": False}
    with open(f"{work}/{shape}.request.jsonl", "w") as out:
        out.write(json.dumps({"cmd": "start_render", "args": {"opts": opts}}) + "\n")
PY

# The plain command per shape: the colour conversion of the reference command (the first shape),
# and only what the shape needs besides (fitting with bars, the slideshow's rate, the clip's sound,
# the black under transparent frames).
m=$work/media
colour="out_color_matrix=bt709:out_range=tv"
fit="scale=1920:1080:force_original_aspect_ratio=decrease:$colour,pad=1920:1080:(ow-iw)/2:(oh-ih)/2"
encode="-c:v libx264 -preset medium -crf 20 -colorspace bt709 -color_primaries bt709 -color_trc bt709 -movflags +faststart"
plain_command() {
    local out=$work/$1-plain.mp4
    case $1 in
    png) echo "$ffmpeg -y -loglevel error -framerate 24 -i $m/png/f_%04d.png -vf scale=$colour,format=yuv420p $encode $out" ;;
    jpeg) echo "$ffmpeg -y -loglevel error -framerate 24 -i $m/jpeg/f_%04d.jpg -vf '$fit,format=yuv420p' $encode $out" ;;
    photos) echo "$ffmpeg -y -loglevel error -framerate 1/3 -pattern_type glob -i '$m/photos/*.jpg' -vf '$fit,format=yuv420p' -r 24 $encode $out" ;;
    clip) echo "$ffmpeg -y -loglevel error -i $m/clip.mp4 -vf scale=$colour,format=yuv420p $encode -c:a aac -b:a 192k $out" ;;
    alpha) echo "$ffmpeg -y -loglevel error -framerate 24 -i $m/alpha/f_%04d.png -f lavfi -i color=c=black:s=1920x1080:r=24 -filter_complex '[1:v][0:v]overlay=shortest=1,scale=$colour,format=yuv420p' $encode $out" ;;
    alpha-dropped) echo "$ffmpeg -y -loglevel error -framerate 24 -i $m/alpha/f_%04d.png -vf scale=$colour,format=yuv420p $encode $out" ;;
    esac
}

stamp=$(date -u +%Y%m%dT%H%M%SZ)
run_dir=$results/$stamp
mkdir -p "$run_dir"
cat /proc/loadavg >"$run_dir/load-before"
for ((pair = 1; pair <= pairs; pair++)); do
    for shape in "${shapes[@]}"; do
        app="$(printf '%q' "$driver") < $(printf '%q' "$work/$shape.request.jsonl") > /dev/null"
        plain=$(plain_command "$shape")
        clean="rm -f $work/$shape-app.mp4 $work/$shape-app.mp4.partial $work/$shape-plain.mp4"
        named=(-n application "$app" -n plain "$plain")
        ((pair % 2)) || named=(-n plain "$plain" -n application "$app")
        hyperfine --style basic --runs 1 --prepare "$clean" \
            --export-json "$run_dir/$shape-$pair.json" "${named[@]}" >/dev/null
        printf '%s pair %d: %s\n' "$shape" "$pair" "$(cut -d' ' -f1-3 /proc/loadavg)" >&2
    done
done
cat /proc/loadavg >"$run_dir/load-after"

python3 - "$run_dir" "${shapes[@]}" <<'PY'
import json, os, statistics, sys
run_dir, shapes = sys.argv[1], sys.argv[2:]
load = lambda name: open(os.path.join(run_dir, name)).read().split()[:3]
print(f"load average before {' '.join(load('load-before'))}, after {' '.join(load('load-after'))}")
print(f"{'shape':8} {'app wall':>9} {'plain wall':>10} {'wall ratio':>10} {'(min..max)':>14} "
      f"{'app CPU':>8} {'plain CPU':>9} {'CPU ratio':>9}")
summary = {}
for shape in shapes:
    rows = []
    pair = 1
    while os.path.exists(path := os.path.join(run_dir, f"{shape}-{pair}.json")):
        results = {r["command"]: r for r in json.load(open(path))["results"]}
        app, plain = results["application"], results["plain"]
        rows.append({"app_wall": app["mean"], "plain_wall": plain["mean"],
                     "app_cpu": app["user"] + app["system"],
                     "plain_cpu": plain["user"] + plain["system"]})
        pair += 1
    if not rows:
        continue
    med = lambda key: statistics.median(r[key] for r in rows)
    wall_ratios = [r["app_wall"] / r["plain_wall"] for r in rows]
    cpu_ratios = [r["app_cpu"] / r["plain_cpu"] for r in rows]
    summary[shape] = {"pairs": rows, "wall_ratio": statistics.median(wall_ratios),
                      "cpu_ratio": statistics.median(cpu_ratios)}
    print(f"{shape:8} {med('app_wall'):8.2f}s {med('plain_wall'):9.2f}s "
          f"{statistics.median(wall_ratios):10.3f} "
          f"{f'({min(wall_ratios):.2f}..{max(wall_ratios):.2f})':>14} "
          f"{med('app_cpu'):7.1f}s {med('plain_cpu'):8.1f}s {statistics.median(cpu_ratios):9.3f}")
json.dump(summary, open(os.path.join(run_dir, "summary.json"), "w"), indent=1)
print(f"results in {run_dir}")
PY
