#!/usr/bin/env bash
# Window start-up: time from the start of the application to the first paint of its page, and
# the resident memory of the application's own process, under Xvfb.
#
#   bash bench/startup/startup.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build-bench, RUNS to 10. Each run starts BUILD_DIR/reelsmith on one
# Xvfb screen of 1280x1024x24 through first_paint (see first_paint.cpp for what it measures),
# waits for the screen to settle, reads the memory and ends the application; then does the same
# with bench/startup/bare_webview (a plain WebKitGTK window loading src/index.html as a file), the
# floor any WebKitGTK window has on this machine. The first run starts with whatever is in the
# page cache; later runs are warm. Prints one JSON line per run of the application, then the
# medians of both; the lines are kept in ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/startup.jsonl
# (and startup.jsonl.bare).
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

# The application, then the floor: a bare WebKitGTK window showing the same page file.
: >"$out"
: >"$out.bare"
for ((i = 0; i < runs; i++)); do
    "$probe" "$build/reelsmith" 2>/dev/null | tee -a "$out"
    sleep 1 # let WebKit's helper processes go
    if [[ -x $build/bench/startup/bare_webview ]]; then
        "$probe" "$build/bench/startup/bare_webview" "$root/src/index.html" 560 880 2>/dev/null \
            >>"$out.bare"
        sleep 1
    fi
done

for file in "$out" "$out.bare"; do
    [[ -s $file ]] || continue
    python3 - "$file" <<'PY'
import json, statistics, sys
rows = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
def med(key):
    return statistics.median(row[key] for row in rows)
name = "bare web view" if sys.argv[1].endswith(".bare") else "application"
print(f"{name}, medians of {len(rows)} runs: window {med('window_s'):.3f} s, first paint "
      f"{med('first_paint_s'):.3f} s, complete {med('complete_s'):.3f} s "
      f"(poll {med('poll_ms'):.1f} ms), application RSS "
      f"{med('rss_kb') / 1024:.1f} MiB (anon {med('rss_anon_kb') / 1024:.1f}, file "
      f"{med('rss_file_kb') / 1024:.1f}, shmem {med('rss_shmem_kb') / 1024:.1f}; PSS "
      f"{med('pss_kb') / 1024:.1f}); "
      f"WebKit helpers {med('helpers_rss_kb') / 1024:.1f} MiB")
PY
done
