#!/usr/bin/env bash
# Render speed on what a phone's photo folder holds: the application's whole render (a start_render
# request through the command driver, waiting for its final event), run in pairs against a
# reference, for two kinds of work:
#
#   turned-N   a numbered folder of N photos of 4032x3024 (N = 40, 200, 800), every other one a
#              portrait stored turned with EXIF orientation 6, against the application rendering
#              the same photos stored upright (the portraits as 3024x4032 pictures)
#   slides-N   a slideshow of N photos of 4032x3024 (N = 20, 100), 3 s each, against the plain
#              concat command a person would type for the same video
#
#   bash bench/render/phone_folders.sh [BUILD_DIR] [PAIRS] [CASE...]
#
# BUILD_DIR defaults to build-bench, PAIRS to 5 (0 only makes the media and the requests), the
# cases to all five. Every video is 24 fps, 1920x1080, H.264 at crf 20, preset medium, BT.709
# limited range. Media is made once in ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/phone: a pool of
# 20 landscape and 20 portrait photos with fine grain (about 5 MB each), which the folders name
# again and again through hard links (each side of a pair reads the same files, from the same
# page cache); results go to its results/ folder.
#
# Each pair runs both commands once, the order alternating from pair to pair, and every round runs
# each case once, so that a change in the machine's load falls on both sides alike. For each run
# the wall time, the CPU time (user + system) of the whole process tree and the peak resident
# memory of its largest process (the encoder) are taken from the kernel's accounting of the
# finished process (wait4). The summary gives per case the medians of both sides, the median of
# the per-pair ratios and the load average before and after.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
pairs=${2:-5}
shift $(($# > 2 ? 2 : $#))
cases=("$@")
((${#cases[@]})) || cases=(turned-40 turned-200 turned-800 slides-20 slides-100)
work=${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/phone
results=$work/results
mkdir -p "$work" "$results"

driver=$build/command-driver
ffmpeg=$build/ffmpeg
for tool in "$driver" "$ffmpeg"; do
    [[ -x $tool ]] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
command -v exiftool >/dev/null || { echo "exiftool is not installed" >&2; exit 1; }

POOL=20
make_media() {
    local made=$work/media/.made
    [[ -f $made ]] && return 0
    rm -rf "$work/media"
    mkdir -p "$work/media/pool"
    local p=$work/media/pool q=(-hide_banner -loglevel error -y) i
    echo "making the media once in $work/media" >&2
    for ((i = 1; i <= POOL; i++)); do
        # A landscape photo; a portrait one, as it is meant to be seen; the portrait stored
        # turned a quarter anticlockwise, as the phone's sensor took it.
        "$ffmpeg" "${q[@]}" -f lavfi \
            -i "gradients=size=4032x3024:seed=$i:nb_colors=5,noise=alls=6:allf=t,gblur=sigma=0.5" \
            -frames:v 1 -q:v 4 -update 1 "$p/landscape$i.jpg"
        "$ffmpeg" "${q[@]}" -f lavfi \
            -i "gradients=size=3024x4032:seed=$((i + 100)):nb_colors=5,noise=alls=6:allf=t,gblur=sigma=0.5" \
            -frames:v 1 -q:v 4 -update 1 "$p/portrait$i.jpg"
        "$ffmpeg" "${q[@]}" -i "$p/portrait$i.jpg" -vf transpose=cclock -q:v 4 -update 1 \
            "$p/turned$i.jpg"
    done
    exiftool -q -overwrite_original -n -IFD0:Orientation=6 "$p"/turned*.jpg
    exiftool -q -overwrite_original -n -IFD0:Orientation=1 "$p"/landscape*.jpg "$p"/portrait*.jpg
    local n k name letters=(a b c d e f g h i j k l m n o p q r s t u v w x y z)
    for n in 40 200 800; do
        mkdir -p "$work/media/turned-$n" "$work/media/upright-$n"
        for ((i = 1; i <= n; i++)); do
            k=$(((i - 1) / 2 % POOL + 1))
            name=$(printf 'IMG_%04d.jpg' "$i")
            if ((i % 2)); then
                ln "$p/landscape$k.jpg" "$work/media/turned-$n/$name"
                ln "$p/landscape$k.jpg" "$work/media/upright-$n/$name"
            else
                ln "$p/turned$k.jpg" "$work/media/turned-$n/$name"
                ln "$p/portrait$k.jpg" "$work/media/upright-$n/$name"
            fi
        done
    done
    # Slideshow pictures with names that hold no number, so the scan makes them a slideshow.
    for n in 20 100; do
        mkdir -p "$work/media/slides-$n"
        for ((i = 0; i < n; i++)); do
            name="photo-${letters[i / 26]}${letters[i % 26]}.jpg"
            ln "$p/landscape$((i % POOL + 1)).jpg" "$work/media/slides-$n/$name"
        done
    done
    touch "$made"
}
make_media

# The shots as the application's scan finds them, the requests the page would send, and for the
# slideshows the plain command's concat list in the slideshow's order.
python3 - "$driver" "$work" <<'PY'
import json, subprocess, sys
driver, work = sys.argv[1:]
def scanned(folder):
    scan = subprocess.run([driver], input=json.dumps(
        {"cmd": "scan_sequence", "args": {"paths": [folder]}}) + "\n",
        capture_output=True, text=True, check=True).stdout
    return json.loads(scan.splitlines()[0])["ok"]["cells"][0]
def request(name, cell):
    opts = {"cells": [cell], "fpsNum": 24, "fpsDen": 1, "crf": 20, "outWidth": 1920,
            "outHeight": 1080, "output": f"{work}/{name}-app.mp4", "retime": False}
    with open(f"{work}/{name}.request.jsonl", "w") as out:
        out.write(json.dumps({"cmd": "start_render", "args": {"opts": opts}}) + "\n")
for n in (40, 200, 800):
    for kind in ("turned", "upright"):
        request(f"{kind}-{n}", scanned(f"{work}/media/{kind}-{n}"))
for n in (20, 100):
    cell = scanned(f"{work}/media/slides-{n}")
    cell["hold"] = 3.0
    request(f"slides-{n}", cell)
    # Each picture with its duration, the last one's too, which the list reader keeps: the plain
    # command then makes as many frames as the application.
    with open(f"{work}/slides-{n}.list", "w") as out:
        for path in cell["files"]:
            out.write(f"file '{path}'\nduration 3\n")
PY

((pairs > 0)) || exit 0
stamp=$(date -u +%Y%m%dT%H%M%SZ)
run_dir=$results/$stamp
mkdir -p "$run_dir"
python3 - "$run_dir" "$work" "$driver" "$ffmpeg" "$pairs" "${cases[@]}" <<'PY'
import json, os, statistics, subprocess, sys, time
run_dir, work, driver, ffmpeg, pairs, cases = *sys.argv[1:5], int(sys.argv[5]), sys.argv[6:]

# The plain command for a slideshow: the colour conversion of the reference command, the fit
# with bars, the output rate.
colour = "out_color_matrix=bt709:out_range=tv"
fit = f"scale=1920:1080:force_original_aspect_ratio=decrease:{colour},pad=1920:1080:(ow-iw)/2:(oh-ih)/2"
encode = ["-c:v", "libx264", "-preset", "medium", "-crf", "20", "-colorspace", "bt709",
          "-color_primaries", "bt709", "-color_trc", "bt709", "-movflags", "+faststart"]

def sides(case):
    """Both sides of a case: a name, a command and the file its standard input comes from."""
    kind, n = case.split("-")
    if kind == "turned":
        return [("turned", [driver], f"{work}/turned-{n}.request.jsonl"),
                ("upright", [driver], f"{work}/upright-{n}.request.jsonl")]
    plain = [ffmpeg, "-y", "-loglevel", "error", "-f", "concat", "-safe", "0", "-i",
             f"{work}/slides-{n}.list", "-vf", f"{fit},format=yuv420p", "-r", "24", *encode,
             f"{work}/slides-{n}-plain.mp4"]
    return [("application", [driver], f"{work}/slides-{n}.request.jsonl"),
            ("plain", plain, "/dev/null")]

def load():
    return open("/proc/loadavg").read().split()[:3]

def run(command, stdin_path):
    for name in os.listdir(work):
        if name.endswith((".mp4", ".partial")):
            os.remove(os.path.join(work, name))
    with open(stdin_path) as stdin:
        start = time.monotonic()
        process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"{command[0]} failed with status {status}")
    # The peak of the largest process of the tree, in kilobytes: the encoder's.
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime,
            "peak_mib": usage.ru_maxrss / 1024}

summary = {"load_before": load()}
rows = {case: [] for case in cases}
for pair in range(1, pairs + 1):
    for case in cases:
        a, b = sides(case)
        results = {}
        for name, command, stdin_path in (a, b) if pair % 2 else (b, a):
            results[name] = run(command, stdin_path)
        rows[case].append(results)
        print(f"{case} pair {pair}: {a[0]} {results[a[0]]['wall']:.2f}s, "
              f"{b[0]} {results[b[0]]['wall']:.2f}s, load {' '.join(load())}", file=sys.stderr)
summary["load_after"] = load()
print(f"load average before {' '.join(summary['load_before'])}, "
      f"after {' '.join(summary['load_after'])}")
print(f"{'case':11} {'wall a / b':>22} {'wall ratio':>10} {'(pairs)':>30} {'CPU a / b':>18} "
      f"{'CPU ratio':>9} {'peak MiB a / b':>15}")
for case in cases:
    (a, _, _), (b, _, _) = sides(case)
    med = lambda side, key: statistics.median(r[side][key] for r in rows[case])
    ratios = [r[a]["wall"] / r[b]["wall"] for r in rows[case]]
    cpu = [r[a]["cpu"] / r[b]["cpu"] for r in rows[case]]
    summary[case] = {"sides": [a, b], "pairs": rows[case],
                     "wall_ratio": statistics.median(ratios), "cpu_ratio": statistics.median(cpu)}
    print(f"{case:11} {med(a, 'wall'):9.2f}s / {med(b, 'wall'):7.2f}s "
          f"{statistics.median(ratios):10.3f} {' '.join(f'{x:.2f}' for x in ratios):>30} "
          f"{med(a, 'cpu'):7.1f}s / {med(b, 'cpu'):6.1f}s {statistics.median(cpu):9.3f} "
          f"{med(a, 'peak_mib'):6.0f} / {med(b, 'peak_mib'):.0f}")
json.dump(summary, open(os.path.join(run_dir, "summary.json"), "w"), indent=1)
print(f"results in {run_dir}")
PY
