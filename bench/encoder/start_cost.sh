#!/usr/bin/env bash
# What an encoder run costs before it does any work: `ffmpeg -hide_banner -version`, and a run
# that fails at once on an input that does not exist, for the encoder of a build folder and,
# when given, another encoder to compare it with (one that an earlier set-up provisioned).
#
#   bash bench/encoder/start_cost.sh [BUILD_DIR] [ROUNDS] [OTHER_ENCODER]
#
# BUILD_DIR defaults to build-bench, ROUNDS to 10. Each round is one hyperfine call without a
# shell (-N) that runs every command 20 times after 3 warm-up runs; the order of the two encoders
# alternates from round to round, so that a change in the machine's load falls on both alike.
# The summary gives per command the median of the rounds' medians, the fastest run, the ratio of
# the two encoders' medians, the number of shared libraries each encoder process maps, and the
# load average before and after. The JSON of every round goes to
# ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/start-cost/.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
rounds=${2:-10}
other=${3:-}
ffmpeg=$build/ffmpeg
[[ -x $ffmpeg ]] || { echo "missing $ffmpeg: set up $build first" >&2; exit 1; }
[[ -z $other || -x $other ]] || { echo "$other is not an executable encoder" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

work=${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/start-cost
run_dir=$work/$(date -u +%Y%m%dT%H%M%SZ)
mkdir -p "$run_dir"

encoders=(this)
declare -A path=([this]=$ffmpeg)
if [[ -n $other ]]; then
    encoders+=(other)
    path[other]=$other
fi

cat /proc/loadavg >"$run_dir/load-before"
for ((round = 1; round <= rounds; round++)); do
    named=()
    order=("${encoders[@]}")
    ((round % 2)) || order=($(printf '%s\n' "${encoders[@]}" | tac))
    for name in "${order[@]}"; do
        named+=(-n "$name version" "${path[$name]} -hide_banner -version"
            -n "$name failing" "${path[$name]} -hide_banner -loglevel error -i $work/no-such-file.mp4")
    done
    hyperfine -N --style basic --warmup 3 --runs 20 -i \
        --export-json "$run_dir/round-$round.json" "${named[@]}" >/dev/null 2>&1
    printf 'round %d: load %s\n' "$round" "$(cut -d' ' -f1-3 /proc/loadavg)" >&2
done
cat /proc/loadavg >"$run_dir/load-after"

python3 - "$run_dir" "${encoders[@]}" -- "${path[this]}" "${path[other]:-}" <<'PY'
import json, os, statistics, subprocess, sys, time

run_dir = sys.argv[1]
split = sys.argv.index("--")
names = sys.argv[2:split]
paths = dict(zip(["this", "other"], sys.argv[split + 1:]))


def mapped_libraries(encoder):
    # The encoder reading an endless input from a pipe: once it waits there, every library it
    # loads at start-up is mapped.
    child = subprocess.Popen([encoder, "-hide_banner", "-loglevel", "error", "-f", "u8", "-ar",
                              "8000", "-ac", "1", "-i", "pipe:0", "-f", "null", "-"],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    task_dir = f"/proc/{child.pid}/task"
    libraries = None
    for _ in range(2000):
        try:
            waiting = any("pipe" in open(f"{task_dir}/{t}/wchan").read()
                          for t in os.listdir(task_dir))
            if waiting:
                with open(f"/proc/{child.pid}/maps") as maps:
                    libraries = {line.split()[-1] for line in maps
                                 if ".so" in line.rsplit("/", 1)[-1]}
                break
        except OSError:
            break
        time.sleep(0.005)
    child.stdin.close()
    child.wait()
    return len(libraries) if libraries is not None else "?"


load = lambda name: open(os.path.join(run_dir, name)).read().split()[:3]
medians, fastest = {}, {}
round_number = 1
while os.path.exists(path := os.path.join(run_dir, f"round-{round_number}.json")):
    for result in json.load(open(path))["results"]:
        medians.setdefault(result["command"], []).append(result["median"])
        fastest[result["command"]] = min(fastest.get(result["command"], 1e9), result["min"])
    round_number += 1
print(f"load average before {' '.join(load('load-before'))}, after {' '.join(load('load-after'))}")
print(f"{'command':18} {'median':>9} {'fastest':>9}   (median of {round_number - 1} rounds of 20 runs)")
summary = {}
for command, values in medians.items():
    summary[command] = {"median_ms": statistics.median(values) * 1000,
                        "fastest_ms": fastest[command] * 1000,
                        "round_medians_ms": [v * 1000 for v in values]}
    print(f"{command:18} {summary[command]['median_ms']:7.1f}ms {fastest[command] * 1000:7.1f}ms")
if "other" in names:
    for kind in ("version", "failing"):
        ratio = summary[f"other {kind}"]["median_ms"] / summary[f"this {kind}"]["median_ms"]
        print(f"{kind}: this encoder starts {ratio:.1f}x as fast as the other")
for name in names:
    count = mapped_libraries(paths[name])
    summary[f"{name} libraries"] = count
    print(f"{name}: {paths[name]} maps {count} shared libraries")
json.dump(summary, open(os.path.join(run_dir, "summary.json"), "w"), indent=1)
print(f"results in {run_dir}")
PY
