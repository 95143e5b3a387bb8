#!/usr/bin/env bash
# Runs every test: sets up and builds build/, runs all its tests (unit, encoder, window, page) on a
# virtual display with a private session bus, checks that the C++ sources keep .clang-format's
# style, then builds the unit tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs them, and runs the libFuzzer targets briefly in
# build-fuzz/ (clang). Exits non-zero when anything fails; each CTest summary is printed.
#
# Usage: scripts/test.sh [extra ctest options for the main run, e.g. -L unit]
# With CI=true, warnings are errors.
set -uo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=$(nproc)
declare -A RESULT=()
ORDER=()

say() { echo "test: $*" >&2; }

record() {
    ORDER+=("$1")
    RESULT[$1]=$2
}

# The main build: every label, on a virtual display. The accessibility bridge is kept off because
# nothing provides its bus under test.
main_run() {
    if ! bash "$ROOT/scripts/setup.sh" "$ROOT/build"; then
        record "build/ set-up and build" failed
        return
    fi
    record "build/ set-up and build" passed
    say "running every test in build/"
    if (cd "$ROOT/build" && NO_AT_BRIDGE=1 dbus-run-session -- \
            xvfb-run -a -s "-screen 0 1280x1024x24" \
            ctest --output-on-failure -j "$JOBS" "$@"); then
        record "build/ ctest (all labels)" passed
    else
        record "build/ ctest (all labels)" failed
    fi
}

# The unit tests under the sanitizers; leaks are reported too.
asan_run() {
    local dir=$ROOT/build-asan
    if ! bash "$ROOT/scripts/setup.sh" "$dir" -DREELSMITH_SANITIZE=ON -DREELSMITH_WINDOW=OFF \
            -DREELSMITH_BENCHMARKS=OFF; then
        record "build-asan/ set-up and build" failed
        return
    fi
    record "build-asan/ set-up and build" passed
    say "running the unit tests under the sanitizers in build-asan/"
    if (cd "$dir" && ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1} \
            UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
            ctest --output-on-failure -j "$JOBS" -L unit); then
        record "build-asan/ ctest -L unit" passed
    else
        record "build-asan/ ctest -L unit" failed
    fi
}

# libFuzzer targets need clang; only the fuzzers the fuzz tests run are built.
fuzz_run() {
    local dir=$ROOT/build-fuzz args=() targets=()
    [[ -f $ROOT/fuzz/CMakeLists.txt ]] || return 0
    [[ -f $dir/CMakeCache.txt ]] || args+=(-G Ninja)
    [[ ${CI:-} == true ]] && args+=(-DREELSMITH_WERROR=ON)
    if ! cmake -S "$ROOT" -B "$dir" "${args[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DREELSMITH_FUZZ=ON -DREELSMITH_WINDOW=OFF -DREELSMITH_BENCHMARKS=OFF >/dev/null; then
        record "build-fuzz/ configure" failed
        return
    fi
    mapfile -t targets < <(cmake --build "$dir" --target help 2>/dev/null \
        | sed -nE 's/^([A-Za-z0-9_]+_fuzzer): .*/\1/p' | sort -u)
    if ((${#targets[@]} == 0)); then
        record "build-fuzz/ fuzz targets" "failed (none found)"
        return
    fi
    if ! cmake --build "$dir" -j "$JOBS" --target "${targets[@]}"; then
        record "build-fuzz/ build" failed
        return
    fi
    say "running the fuzz targets in build-fuzz/"
    if (cd "$dir" && ctest --output-on-failure -j "$JOBS" -L fuzz); then
        record "build-fuzz/ ctest -L fuzz" passed
    else
        record "build-fuzz/ ctest -L fuzz" failed
    fi
}

# The C++ sources keep the one style of .clang-format (clang-format comes with the set-up's
# packages); the check only reads them.
format_check() {
    local files=()
    mapfile -d '' -t files < <(cd "$ROOT" && find native tools tests bench fuzz \
        \( -name '*.cpp' -o -name '*.h' \) -type f -print0 | sort -z)
    say "checking the format of ${#files[@]} C++ files"
    if (cd "$ROOT" && clang-format --dry-run --Werror "${files[@]}"); then
        record "clang-format check" passed
    else
        record "clang-format check" failed
    fi
}

main_run "$@"
format_check
asan_run
fuzz_run

status=0
echo
echo "Summary:"
for step in "${ORDER[@]}"; do
    printf '  %-32s %s\n' "$step" "${RESULT[$step]}"
    [[ ${RESULT[$step]} == passed ]] || status=1
done
exit $status
