#!/usr/bin/env bash
# Makes an untagged 360° file the way a render does, for BM_TagRealFile: frames are scanned by the
# command driver, the final encoder run's arguments come from the application's own code
# (bench/render/render_args), and the encoder runs them directly, so the tagging step is left out.
#
#   bash bench/spherical/real_source.sh [BUILD_DIR] [FRAMES]
#
# Prints the path of the file; FRAMES (default 1440, one minute at 24 per second) sets the size of
# its index. Files go to ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/spherical.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
count=${2:-1440}
work=${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/spherical
frames=$work/frames-$count
source=$work/source-$count.mp4
mkdir -p "$work"

if [[ ! -f $source ]]; then
    if [[ ! -f $frames/pano_$(printf '%05d' "$count").png ]]; then
        rm -rf "$frames"
        mkdir -p "$frames"
        "$build/ffmpeg" -hide_banner -loglevel error -f lavfi \
            -i testsrc2=size=512x256:rate=24 -frames:v "$count" "$frames/pano_%05d.png"
    fi
    python3 - "$build/command-driver" "$frames" "$work/out.mp4" "$work/opts.json" <<'PY'
import json, subprocess, sys
driver, frames, output, opts_file = sys.argv[1:]
scan = subprocess.run([driver], input=json.dumps(
    {"cmd": "scan_sequence", "args": {"paths": [frames]}}) + "\n",
    capture_output=True, text=True, check=True).stdout
cell = json.loads(scan.splitlines()[0])["ok"]["cells"][0]
json.dump({"cells": [cell], "fpsNum": 24, "fpsDen": 1, "crf": 28, "outWidth": 512,
           "outHeight": 256, "output": output, "spherical": True}, open(opts_file, "w"))
PY
    "$build/bench/render/render_args" "$work/graph.txt" <"$work/opts.json" >"$work/args.txt"
    mapfile -t encoder_args <"$work/args.txt"
    rm -f "$work/out.mp4.partial"
    "$build/ffmpeg" "${encoder_args[@]}" >/dev/null 2>"$work/encoder.log"
    mv "$work/out.mp4.partial" "$source"
fi
echo "$source"
