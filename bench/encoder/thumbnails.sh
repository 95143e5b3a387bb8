#!/usr/bin/env bash
# A drop of 20 folders of 1080p frames as the window handles it: the application's scan of the 20
# folders and then one thumbnail a shot, each an encoder run of its own that the command waits
# for, through the command driver; against one encoder process that makes the same 20 thumbnails
# from the same pictures.
#
#   bash bench/encoder/thumbnails.sh [BUILD_DIR] [PAIRS]
#
# BUILD_DIR defaults to build-bench, PAIRS to 15. The frames are made once in
# ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/thumbnails/media: 20 folders of 6 PNG frames of
# 1920x1080 (the encoder's test pattern, as in the render benchmark), each folder a different
# picture. The request file holds the scan_sequence call and the 20 thumbnail calls with the
# shots that scan answers (found once beforehand). The plain command reads the 20 first frames
# and writes 20 JPEG pictures with the application's thumbnail filter for an upright picture;
# before timing, the script checks that its pictures are the application's, byte for byte. The
# plain command decodes its 20 pictures at once, on every core, while the window makes one
# thumbnail after the other; run the script under `taskset -c 0` to compare the two on one core.
#
# Each pair is one hyperfine call with one run of each side, the order alternating from pair to
# pair. The summary gives the medians of both sides' wall and CPU time (user + system of the whole
# process tree), the median of the per-pair ratios, and the load average before and after; the
# JSON of every pair stays in results/.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
pairs=${2:-15}
work=${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/thumbnails
media=$work/media
driver=$build/command-driver
ffmpeg=$build/ffmpeg
for tool in "$driver" "$ffmpeg"; do
    [[ -x $tool ]] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }
mkdir -p "$work/results"

SHOTS=20
if [[ ! -f $media/.made ]]; then
    rm -rf "$media"
    echo "making $SHOTS folders of 1080p frames once in $media" >&2
    for ((i = 1; i <= SHOTS; i++)); do
        dir=$(printf '%s/shot%02d' "$media" "$i")
        mkdir -p "$dir"
        "$ffmpeg" -hide_banner -loglevel error -y -f lavfi \
            -i "testsrc2=size=1920x1080:rate=24" -ss "$i" -frames:v 6 \
            "$dir/frame_%04d.png"
    done
    touch "$media/.made"
fi

# The scan's answer gives the shots; the request is the scan and then a thumbnail of each shot,
# one call after the other, as the page makes them.
python3 - "$driver" "$media" "$work" "$SHOTS" <<'PY'
import json, subprocess, sys
driver, media, work, shots = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
folders = [f"{media}/shot{i:02d}" for i in range(1, shots + 1)]
scan = {"cmd": "scan_sequence", "args": {"paths": folders}}
answer = subprocess.run([driver], input=json.dumps(scan) + "\n", capture_output=True, text=True,
                        check=True).stdout
cells = json.loads(answer.splitlines()[0])["ok"]["cells"]
assert len(cells) == shots, answer
with open(f"{work}/request.jsonl", "w") as out:
    out.write(json.dumps(scan) + "\n")
    for cell in cells:
        out.write(json.dumps({"cmd": "thumbnail", "args": {"cell": cell}}) + "\n")
with open(f"{work}/first-frames.txt", "w") as out:
    out.write("\n".join(cell["firstFrame"] for cell in cells) + "\n")
PY

# The plain command: one process, 20 inputs, 20 outputs.
mapfile -t firsts <"$work/first-frames.txt"
plain=(-hide_banner -loglevel error -y)
for frame in "${firsts[@]}"; do
    plain+=(-i "$frame")
done
for ((i = 0; i < SHOTS; i++)); do
    plain+=(-map "$i:v" -frames:v 1 -vf "scale=-2:96:flags=lanczos,format=gbrap,premultiply=inplace=1"
        -update 1 "$work/plain/$i.jpg")
done
printf '%q ' "$ffmpeg" "${plain[@]}" >"$work/plain.sh"

app="TMPDIR=$(printf '%q' "$work/app") $(printf '%q' "$driver") < $(printf '%q' "$work/request.jsonl") > /dev/null"
clean="rm -rf $(printf '%q' "$work/app") $(printf '%q' "$work/plain") && mkdir $(printf '%q' "$work/app") $(printf '%q' "$work/plain")"
plain_command="bash $(printf '%q' "$work/plain.sh")"

# The same pictures on both sides.
bash -c "$clean" && bash -c "$app" && bash -c "$plain_command"
for ((i = 0; i < SHOTS; i++)); do
    cmp -s "$work/plain/$i.jpg" "$(echo "$work"/app/rlsmith-*-thumbs/"$i".jpg)" \
        || { echo "thumbnail $i differs between the application and the plain command" >&2; exit 1; }
done
echo "the application's $SHOTS thumbnails and the plain command's are the same files" >&2

run_dir=$work/results/$(date -u +%Y%m%dT%H%M%SZ)
mkdir -p "$run_dir"
cat /proc/loadavg >"$run_dir/load-before"
for ((pair = 1; pair <= pairs; pair++)); do
    named=(-n application "$app" -n plain "$plain_command")
    ((pair % 2)) || named=(-n plain "$plain_command" -n application "$app")
    hyperfine --style basic --runs 1 --prepare "$clean" \
        --export-json "$run_dir/pair-$pair.json" "${named[@]}" >/dev/null 2>&1
    printf 'pair %d: load %s\n' "$pair" "$(cut -d' ' -f1-3 /proc/loadavg)" >&2
done
cat /proc/loadavg >"$run_dir/load-after"

python3 - "$run_dir" <<'PY'
import json, os, statistics, sys
run_dir = sys.argv[1]
load = lambda name: open(os.path.join(run_dir, name)).read().split()[:3]
rows = []
pair = 1
while os.path.exists(path := os.path.join(run_dir, f"pair-{pair}.json")):
    results = {r["command"]: r for r in json.load(open(path))["results"]}
    app, plain = results["application"], results["plain"]
    rows.append({"app_wall": app["mean"], "plain_wall": plain["mean"],
                 "app_cpu": app["user"] + app["system"],
                 "plain_cpu": plain["user"] + plain["system"]})
    pair += 1
med = lambda key: statistics.median(r[key] for r in rows)
wall = [r["app_wall"] / r["plain_wall"] for r in rows]
cpu = [r["app_cpu"] / r["plain_cpu"] for r in rows]
print(f"load average before {' '.join(load('load-before'))}, after {' '.join(load('load-after'))}")
print(f"{len(rows)} pairs: application {med('app_wall'):.3f} s wall, {med('app_cpu'):.3f} s CPU; "
      f"plain command {med('plain_wall'):.3f} s wall, {med('plain_cpu'):.3f} s CPU")
print(f"wall ratio (median of pairs) {statistics.median(wall):.2f} "
      f"({min(wall):.2f} .. {max(wall):.2f}): {' '.join(f'{r:.2f}' for r in wall)}")
print(f"CPU ratio (median of pairs) {statistics.median(cpu):.2f} "
      f"({min(cpu):.2f} .. {max(cpu):.2f})")
json.dump({"pairs": rows, "wall_ratio": statistics.median(wall),
           "cpu_ratio": statistics.median(cpu)},
          open(os.path.join(run_dir, "summary.json"), "w"), indent=1)
print(f"results in {run_dir}")
PY
