#!/usr/bin/env bash
# Brings a Debian 12 machine and a build folder up to date: installs the missing Debian packages of
# scripts/packages.txt, the page-test tools of package.json, provisions the encoder into the build
# folder, then configures and builds. Safe to run again; a second run only rebuilds what changed.
#
# Usage: scripts/setup.sh [build-dir] [extra CMake options...]   (build-dir defaults to build/)
# With CI=true, warnings are errors.
set -euo pipefail

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${1:-$ROOT/build}
[[ $# -gt 0 ]] && shift
[[ $BUILD_DIR == /* ]] || BUILD_DIR=$PWD/$BUILD_DIR

say() { echo "setup: $*" >&2; }
die() {
    echo "setup: $*" >&2
    exit 1
}

as_root() {
    if [[ $(id -u) -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        die "not root and no sudo; as root run: $*"
    fi
}

# Debian packages: only the missing ones, and apt only when some are missing.
install_packages() {
    local wanted=() missing=() pkg
    mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$ROOT/scripts/packages.txt")
    for pkg in "${wanted[@]}"; do
        [[ $(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null) == ii* ]] || missing+=("$pkg")
    done
    # Node.js may come from elsewhere; Debian's is installed only when there is none at all
    # (its npm conflicts with other Node.js packages).
    if ! command -v node >/dev/null; then
        missing+=(nodejs npm)
    fi
    # The encoder comes from the newer Debian release, whose signing keys are in newer keyrings.
    if [[ -f /usr/share/keyrings/debian-archive-keyring.gpg ]] \
            && ! grep -aq '(13/trixie)' /usr/share/keyrings/debian-archive-keyring.gpg \
            && [[ " ${missing[*]} " != *" debian-archive-keyring "* ]]; then
        missing+=(debian-archive-keyring)
    fi
    ((${#missing[@]})) || return 0
    say "installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Page-test tools, when the lock file is newer than what npm last installed.
install_node_modules() {
    [[ -f $ROOT/package.json ]] || return 0
    command -v npm >/dev/null || die "npm is missing (node is $(command -v node))"
    local stamp=$ROOT/node_modules/.package-lock.json
    if [[ -f $ROOT/package-lock.json ]]; then
        if [[ ! -f $stamp || $ROOT/package-lock.json -nt $stamp || $ROOT/package.json -nt $stamp ]]; then
            say "npm ci"
            (cd "$ROOT" && npm ci --no-audit --no-fund --loglevel=error)
        fi
    elif [[ ! -d $ROOT/node_modules || $ROOT/package.json -nt $stamp ]]; then
        say "npm install"
        (cd "$ROOT" && npm install --no-audit --no-fund --loglevel=error)
    fi
}

configure_and_build() {
    local args=()
    [[ -f $BUILD_DIR/CMakeCache.txt ]] || args+=(-G Ninja)
    [[ ${CI:-} == true ]] && args+=(-DREELSMITH_WERROR=ON)
    cmake -S "$ROOT" -B "$BUILD_DIR" "${args[@]}" "$@" >/dev/null \
        || die "configuring $BUILD_DIR failed"
    cmake --build "$BUILD_DIR" -j "$(nproc)" || die "building $BUILD_DIR failed"
}

install_packages
install_node_modules
bash "$ROOT/scripts/provision-encoder.sh" "$BUILD_DIR"
configure_and_build "$@"
say "built in $BUILD_DIR"
