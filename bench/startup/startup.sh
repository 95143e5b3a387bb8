#!/usr/bin/env bash
# Window start-up: time from the start of the application to the first paint of its page, and
# the resident memory of the application's own process, under Xvfb.
#
#   bash bench/startup/startup.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build-bench, RUNS to 10. Each run starts BUILD_DIR/reelsmith on one
# Xvfb screen of 1280x1024x24 through first_paint (see first_paint.cpp for what it measures),
# waits for the screen to settle, reads the memory and ends the application. The first run starts
# with whatever is in the page cache; later runs are warm. Prints one JSON line a run, then the
# medians; the lines are kept in ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/startup.jsonl.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-bench}" && pwd)
runs=${2:-10}
out=${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/startup.jsonl
mkdir -p "$(dirname "$out")"
probe=$build/bench/startup/first_paint
[[ -x $probe && -x $build/reelsmith ]] || { echo "build $build with the window first" >&2; exit 1; }

if [[ -z ${REELSMITH_IN_XVFB:-} ]]; then
    export REELSMITH_IN_XVFB=1 NO_AT_BRIDGE=1
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$runs"
fi

: >"$out"
for ((i = 0; i < runs; i++)); do
    "$probe" "$build/reelsmith" 2>/dev/null | tee -a "$out"
    sleep 1 # let WebKit's helper processes go
done

python3 - "$out" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
def med(key):
    return statistics.median(row[key] for row in rows)
print(f"medians of {len(rows)} runs: window {med('window_s'):.3f} s, first paint "
      f"{med('first_paint_s'):.3f} s (poll {med('poll_ms'):.1f} ms), application RSS "
      f"{med('rss_kb') / 1024:.1f} MiB (anon {med('rss_anon_kb') / 1024:.1f}, file "
      f"{med('rss_file_kb') / 1024:.1f}, shmem {med('rss_shmem_kb') / 1024:.1f}); "
      f"WebKit helpers {med('helpers_rss_kb') / 1024:.1f} MiB")
PY
