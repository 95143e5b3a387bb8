#!/usr/bin/env bash
# Render overhead: the same final encoder run made through the command driver (a start_render
# request, waiting for its final event) and run directly with the identical arguments and inputs.
#
#   bash bench/render/overhead.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build-bench, RUNS to 5. Media and results go to
# ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/render (240 PNG frames of 1920x1080, made once).
# Two measurements:
#   1. hyperfine: wall time of both commands (results in hyperfine.json / hyperfine.md).
#   2. CPU split: the two commands alternated RUNS times each; for the driver, its own user+sys
#      time is read from /proc/PID/stat while it is a zombie (before it is reaped), apart from the
#      time of its children (the encoder); for the direct run, the encoder's user+sys time.
#      The driver's wall time outside its encoder run (from its start to "Making the video…" and
#      from the end of the run to its exit) is timed from its output lines as well: it does not
#      depend on how fast the encoder happens to be in one run, so it shows the fixed overhead
#      even on a busy machine. Results in cpu.json and printed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
runs=${2:-5}
work=${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/render
mkdir -p "$work"

for tool in "$build/command-driver" "$build/ffmpeg" "$build/bench/render/render_args"; do
    [[ -x $tool ]] || { echo "missing $tool: build $build first" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

frames=$work/frames
if [[ ! -f $frames/shot_0240.png ]]; then
    rm -rf "$frames"
    mkdir -p "$frames"
    "$build/ffmpeg" -hide_banner -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=24 \
        -frames:v 240 "$frames/shot_%04d.png"
fi

output=$work/out.mp4
# The shot as the application finds it, then the request the page would send.
python3 - "$build/command-driver" "$frames" "$output" "$work" <<'PY'
import json, subprocess, sys
driver, frames, output, work = sys.argv[1:]
scan = subprocess.run([driver], input=json.dumps(
    {"cmd": "scan_sequence", "args": {"paths": [frames]}}) + "\n",
    capture_output=True, text=True, check=True).stdout
cell = json.loads(scan.splitlines()[0])["ok"]["cells"][0]
opts = {"cells": [cell], "fpsNum": 24, "fpsDen": 1, "crf": 23, "outWidth": 1920,
        "outHeight": 1080, "output": output}
open(f"{work}/opts.json", "w").write(json.dumps(opts))
open(f"{work}/request.jsonl", "w").write(
    json.dumps({"cmd": "start_render", "args": {"opts": opts}}) + "\n")
PY

"$build/bench/render/render_args" "$work/graph.txt" <"$work/opts.json" >"$work/args.txt"
mapfile -t encoder_args <"$work/args.txt"
direct=$(printf '%q ' "$build/ffmpeg" "${encoder_args[@]}")
through_driver="$(printf '%q' "$build/command-driver") < $(printf '%q' "$work/request.jsonl")"
printf '%s\n' "$direct" >"$work/direct-command.txt"

clean="rm -f $(printf '%q ' "$output" "$output.partial")"
hyperfine --warmup 1 --runs "$runs" --prepare "$clean" \
    --export-json "$work/hyperfine.json" --export-markdown "$work/hyperfine.md" \
    -n "command driver" "$through_driver" \
    -n "encoder directly" "$direct"

python3 - "$runs" "$build/command-driver" "$work/request.jsonl" "$work/args.txt" "$build/ffmpeg" \
    "$output" "$work/cpu.json" <<'PY'
import json, os, subprocess, sys, time
runs, driver, request, args_file, encoder, output, result_file = sys.argv[1:]
runs = int(runs)
encoder_args = open(args_file).read().splitlines()
tick = os.sysconf("SC_CLK_TCK")

def clean():
    for path in (output, output + ".partial"):
        if os.path.exists(path):
            os.remove(path)

def run(argv, stdin_path):
    clean()
    stdin = open(stdin_path) if stdin_path else subprocess.DEVNULL
    start = time.monotonic()
    child = subprocess.Popen(argv, stdin=stdin,
                             stdout=subprocess.PIPE if stdin_path else subprocess.DEVNULL)
    # The driver's lines, timed as they arrive: "Making the video" comes right before the
    # encoder starts, the final event right after it ended and the file was saved.
    encoder_window = None
    if stdin_path:
        started = None
        for line in child.stdout:
            now = time.monotonic()
            if b'"render-stage"' in line and "Making the video".encode() in line:
                started = now
            elif b'"render-done"' in line:
                encoder_window = now - started
    # Wait without reaping: the zombie's stat still holds its own and its children's times.
    os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
    wall = time.monotonic() - start
    fields = open(f"/proc/{child.pid}/stat").read().rsplit(")", 1)[1].split()
    # Fields 14-17 of stat: utime stime cutime cstime; fields[0] here is field 3.
    utime, stime, cutime, cstime = (int(fields[i]) / tick for i in (11, 12, 13, 14))
    code = child.wait()
    if code != 0:
        sys.exit(f"{argv[0]} exited with {code}")
    if stdin_path and encoder_window is None:
        sys.exit("the driver did not report a finished render")
    result = {"wall": wall, "self_cpu": utime + stime, "children_cpu": cutime + cstime}
    if encoder_window is not None:
        result["outside_encoder"] = wall - encoder_window
    return result

samples = {"driver": [], "direct": []}
for _ in range(runs):
    samples["driver"].append(run([driver], request))
    samples["direct"].append(run([encoder] + encoder_args, None))
json.dump(samples, open(result_file, "w"), indent=1)

def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2

d_wall = median([s["wall"] for s in samples["driver"]])
e_wall = median([s["wall"] for s in samples["direct"]])
d_self = median([s["self_cpu"] for s in samples["driver"]])
d_enc = median([s["children_cpu"] for s in samples["driver"]])
e_cpu = median([s["self_cpu"] for s in samples["direct"]])
print(f"medians of {runs} alternated runs each:")
print(f"  wall: driver {d_wall:.2f} s, encoder directly {e_wall:.2f} s, "
      f"ratio {d_wall / e_wall:.4f}")
pairs = [d["wall"] / e["wall"] for d, e in zip(samples["driver"], samples["direct"])]
print(f"  wall ratio of each driver run to the direct run after it: median {median(pairs):.4f} "
      f"(min {min(pairs):.4f}, max {max(pairs):.4f})")
print(f"  driver's own CPU (user+sys) {d_self:.2f} s; its encoder's CPU {d_enc:.2f} s; "
      f"share {100 * d_self / d_enc:.3f} %")
print(f"  encoder run directly: CPU {e_cpu:.2f} s")
outside = median([s["outside_encoder"] for s in samples["driver"]])
print(f"  driver's wall time outside its encoder run (start-up, scan of the request, save, exit): "
      f"{1000 * outside:.1f} ms = {100 * outside / e_wall:.3f} % of the direct run")
PY
