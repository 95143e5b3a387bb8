#!/usr/bin/env bash
# Window start-up: time from the start of the application to the first paint of its page, and
# the resident memory of the application's own process and of WebKit's helper processes, under
# Xvfb, against the floor of a default WebKitGTK window showing the same page.
#
#   bash bench/startup/startup.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build-bench, RUNS to 10. Each run starts BUILD_DIR/reelsmith on one
# Xvfb screen of 1280x1024x24 through first_paint (see first_paint.cpp for what it measures),
# waits for the screen to settle, reads the memory and ends the application; then does the same
# with bench/startup/bare_webview (a plain WebKitGTK window loading src/index.html as a file), the
# floor any WebKitGTK window has on this machine. The first run starts with whatever is in the
# page cache; later runs are warm. Prints one JSON line per run of the application, then the
# medians of both and the application's first paint, total RSS and total PSS as ratios of the
# floor's; the lines are kept in ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/startup.jsonl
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

python3 - "$out" "$out.bare" <<'PY'
import json, statistics, sys
def rows(path):
    try:
        return [json.loads(line) for line in open(path) if line.strip()]
    except FileNotFoundError:
        return []
def med(rows, key):
    return statistics.median(row[key] for row in rows)
def mib(kb):
    return kb / 1024
app, bare = rows(sys.argv[1]), rows(sys.argv[2])
for name, runs in (("application", app), ("bare web view", bare)):
    if not runs:
        continue
    m = lambda key: med(runs, key)
    print(f"{name}, medians of {len(runs)} runs: window {m('window_s'):.3f} s, first paint "
          f"{m('first_paint_s'):.3f} s, complete {m('complete_s'):.3f} s "
          f"(poll {m('poll_ms'):.1f} ms); own process RSS {mib(m('rss_kb')):.1f} MiB "
          f"(anon {mib(m('rss_anon_kb')):.1f}, file {mib(m('rss_file_kb')):.1f}, shmem "
          f"{mib(m('rss_shmem_kb')):.1f}; PSS {mib(m('pss_kb')):.1f}); WebKit helpers RSS "
          f"{mib(m('helpers_rss_kb')):.1f} MiB (PSS {mib(m('helpers_pss_kb')):.1f}); "
          f"total RSS {mib(m('total_rss_kb')):.1f} MiB, total PSS {mib(m('total_pss_kb')):.1f} MiB")
if app and bare:
    # The goal: at most 0.85 of the floor's first paint and total resident memory.
    for key, label in (("first_paint_s", "first paint"), ("total_rss_kb", "total RSS"),
                       ("total_pss_kb", "total PSS")):
        ratio = med(app, key) / med(bare, key)
        verdict = "meets" if ratio <= 0.85 else "misses"
        print(f"application / floor, {label}: {ratio:.3f} ({verdict} the 0.85 goal)")
PY
