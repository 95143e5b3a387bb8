#!/usr/bin/env bash
# Places the `ffmpeg` and `ffprobe` launchers in a build folder.
#
# The application needs FFmpeg 7 (it passes the filter graph with "-/filter_complex", which the
# FFmpeg of Debian 12 rejects), so this script fetches Debian 13's `ffmpeg` package and everything it
# depends on through a private apt configuration, unpacks the packages into a private root kept in
# the user's cache, and writes launchers that run the private binaries with the private root's own
# dynamic loader and libraries. The system's apt set-up and installed packages are left untouched.
#
# Usage: scripts/provision-encoder.sh <build-dir>
# Environment: REELSMITH_ENCODER_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/reelsmith/encoder),
#              REELSMITH_ENCODER_REFRESH=1 to look for a newer package even when a root is cached.
set -euo pipefail

SUITE=trixie
ARCH=amd64
TRIPLET=x86_64-linux-gnu
LOADER_NAME=ld-linux-x86-64.so.2
REQUIRED_ENCODERS=(libx264 libx265 aac png mjpeg)
REQUIRED_FILTERS=(fps setpts scale format color overlay pad setsar tpad trim concat
    aresample aformat apad atrim asetpts anullsrc)
REQUIRED_MUXERS=(mp4)
REQUIRED_DEMUXERS=(concat image2)

die() {
    echo "provision-encoder: $*" >&2
    exit 1
}
note() { echo "provision-encoder: $*" >&2; }

[[ $# -eq 1 && -n $1 ]] || die "usage: $0 <build-dir>"
[[ $(dpkg --print-architecture 2>/dev/null) == "$ARCH" ]] \
    || die "only $ARCH machines are supported (this one is $(dpkg --print-architecture 2>/dev/null || echo unknown))"
for tool in apt-get dpkg-deb gpgv flock; do
    command -v "$tool" >/dev/null || die "'$tool' is missing; run scripts/setup.sh or install it"
done

mkdir -p -- "$1"
BUILD_DIR=$(cd -- "$1" && pwd)
CACHE_DIR=${REELSMITH_ENCODER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/reelsmith/encoder}
mkdir -p -- "$CACHE_DIR"
CACHE_DIR=$(cd -- "$CACHE_DIR" && pwd)
[[ $CACHE_DIR != *:* ]] || die "the cache folder $CACHE_DIR may not contain ':' (it separates library folders)"

# Quotes a value for a POSIX shell script.
shell_quote() {
    printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

# The archive address is the one the machine already uses for its own Debian release, so the
# script follows whatever mirror or proxy the machine is set up for.
archive_uri() {
    local release file uri
    release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        # deb822 stanzas: take the URIs of a "deb" stanza that names the release suite itself.
        uri=$(awk -v rel="$release" '
            function flush() {
                if (!done && types ~ /(^|[ \t])deb([ \t]|$)/ && enabled != "no" && uris != "") {
                    n = split(suites, s, /[ \t]+/)
                    for (i = 1; i <= n; i++) if (s[i] == rel || (rel == "" && s[i] !~ /-/)) {
                        split(uris, u, /[ \t]+/); print u[1]; done = 1; exit
                    }
                }
                types = suites = uris = enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            {
                key = tolower($1); sub(/:$/, "", key)
                val = $0; sub(/^[^:]*:[ \t]*/, "", val)
                if (key == "types") types = val
                else if (key == "suites") suites = val
                else if (key == "uris") uris = val
                else if (key == "enabled") enabled = tolower(val)
            }
            END { flush() }' "$file")
        [[ -n $uri ]] && { echo "$uri"; return; }
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $file ]] || continue
        # One-line form: deb [options] URI suite components...
        uri=$(awk -v rel="$release" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                if ($(i + 1) == rel) { print $i; exit }
            }' "$file")
        [[ -n $uri ]] && { echo "$uri"; return; }
    done
}

# The private root's own dynamic loader (merged /usr puts it under usr/).
loader_of() {
    local candidate
    for candidate in usr/lib/$TRIPLET usr/lib64 lib/$TRIPLET lib64; do
        [[ -f $1/$candidate/$LOADER_NAME ]] && { echo "$1/$candidate/$LOADER_NAME"; return; }
    done
    die "the private root $1 holds no $LOADER_NAME"
}

# A root that passed verification holds this file, naming the package version.
root_ready() { [[ -f $1/.verified && -f $1/.library-path && -x $1/usr/bin/ffmpeg && -x $1/usr/bin/ffprobe ]]; }

# The folders that hold the libraries the private binaries need, found by asking the private loader.
library_path() {
    local root=$1 dirs=() missing found lib dir changed=1 path loader
    loader=$(loader_of "$root")
    for dir in usr/lib/$TRIPLET lib/$TRIPLET usr/lib lib; do
        [[ -d $root/$dir ]] && dirs+=("$root/$dir")
    done
    # Some libraries live in sub-folders that Debian reaches through alternatives or ld.so.conf.d.
    while ((changed)); do
        changed=0
        path=$(IFS=:; echo "${dirs[*]}")
        # The loader names a missing library either as "=> not found" or, for one needed by
        # another library, in an "error while loading shared libraries" line.
        missing=$( { "$loader" --library-path "$path" --list "$root/usr/bin/ffmpeg"
                     "$loader" --library-path "$path" --list "$root/usr/bin/ffprobe"
                   } 2>&1 | sed -nE 's/^[[:space:]]*([^[:space:]]+) => not found.*/\1/p;
                                     s/.*error while loading shared libraries: ([^:]+):.*/\1/p' | sort -u)
        for lib in $missing; do
            found=$(find "$root" -name "$lib" \( -type f -o -type l \) -print -quit 2>/dev/null)
            [[ -n $found ]] || die "the private root lacks $lib, which the encoder needs"
            dir=$(dirname -- "$found")
            [[ " ${dirs[*]} " == *" $dir "* ]] && die "the private loader cannot load $found"
            dirs+=("$dir")
            changed=1
        done
    done
    (IFS=:; echo "${dirs[*]}")
}

write_launcher() {
    local root=$1 libs=$2 name=$3 target=$BUILD_DIR/$3 tmp env="" loader
    loader=$(loader_of "$root")
    tmp=$(mktemp "$BUILD_DIR/.$name.XXXXXX")
    if [[ -d $root/usr/lib/$TRIPLET/gconv ]]; then
        # The private C library must not load the system's (older) character-set modules.
        env="GCONV_PATH=$(shell_quote "$root/usr/lib/$TRIPLET/gconv")"
    fi
    {
        echo '#!/bin/sh'
        echo "# Runs the private FFmpeg 7 build made by scripts/provision-encoder.sh."
        echo "# exec keeps the process id, so terminating this process terminates the encoder."
        [[ -z $env ]] || printf '%s\nexport GCONV_PATH\n' "$env"
        echo "exec $(shell_quote "$loader") --library-path $(shell_quote "$libs") \\"
        echo "    $(shell_quote "$root/usr/bin/$name") \"\$@\""
    } >"$tmp"
    chmod 755 "$tmp"
    mv -f -- "$tmp" "$target"
}

# Checks everything the application passes to the encoder; prints what is missing.
verify_root() {
    local root=$1 libs=$2 work out item problems=()
    work=$(mktemp -d)
    local loader
    loader=$(loader_of "$root")
    local ffmpeg=("$loader" --library-path "$libs" "$root/usr/bin/ffmpeg")
    local ffprobe=("$loader" --library-path "$libs" "$root/usr/bin/ffprobe")
    out=$("${ffmpeg[@]}" -hide_banner -version 2>&1 | head -1) || true
    [[ $out =~ ^ffmpeg\ version\ (n)?7\. ]] || problems+=("ffmpeg reports '${out}', not version 7.x")
    out=$("${ffprobe[@]}" -hide_banner -version 2>&1 | head -1) || true
    [[ $out =~ ^ffprobe\ version\ (n)?7\. ]] || problems+=("ffprobe reports '${out}', not version 7.x")
    local kind list
    for kind in encoders filters muxers demuxers; do
        out=$("${ffmpeg[@]}" -hide_banner "-$kind" 2>/dev/null) || true
        list="REQUIRED_${kind^^}[@]"
        for item in "${!list}"; do
            # Each listing has a flags column, then the name.
            awk -v name="$item" '$2 == name { found = 1 } END { exit !found }' <<<"$out" \
                || problems+=("${kind%s} $item is missing")
        done
    done
    # The graph-from-file option, with a graph that uses a few of the filters above.
    printf '%s\n' 'color=c=black:s=32x32:r=5:d=1,format=yuv420p,setsar=1[v]' >"$work/graph.txt"
    if ! out=$("${ffmpeg[@]}" -hide_banner -loglevel error -nostdin -/filter_complex "$work/graph.txt" \
            -map '[v]' -c:v libx264 -fps_mode cfr -movflags +faststart -y "$work/check.mp4" 2>&1); then
        problems+=("a run with -/filter_complex failed: ${out:0:300}")
    fi
    rm -rf -- "$work"
    if ((${#problems[@]})); then
        printf '  %s\n' "${problems[@]}" >&2
        return 1
    fi
}

provision() {
    local apt=$CACHE_DIR/apt uri version root stage
    uri=$(archive_uri)
    [[ -n $uri ]] || die "could not find the Debian archive address in /etc/apt (sources.list or sources.list.d/*.sources)"
    mkdir -p "$apt"/{lists/partial,archives/partial,cache,conf.d,preferences.d,sources.d}
    : >"$apt/status"

    # Signatures are always verified, with the Debian keyring the machine trusts; Debian 12's
    # debian-archive-keyring (12u2 and later) carries the Debian 13 keys.
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    [[ -f $keyring ]] || die "the Debian archive keyring is missing (install debian-archive-keyring)"
    # Key user ids are stored as plain text in the keyring.
    if ! grep -aq '(13/trixie)' "$keyring"; then
        die "the keyring $keyring lacks the Debian 13 signing keys; upgrade debian-archive-keyring (apt-get install debian-archive-keyring)"
    fi

    echo "deb [arch=$ARCH signed-by=$keyring] $uri $SUITE main" >"$apt/sources.list"
    {
        # The system's own configuration parts are not read, so nothing there changes what is
        # fetched; only its proxy settings carry over.
        apt-config dump 2>/dev/null | grep -Ei '^Acquire::[a-z]+::Proxy' || true
        echo "Dir::Etc::Parts \"$apt/conf.d\";"
        echo "Dir::Etc::Main \"/dev/null\";"
        echo "Dir::Etc::SourceList \"$apt/sources.list\";"
        echo "Dir::Etc::SourceParts \"$apt/sources.d\";"
        echo "Dir::Etc::Preferences \"/dev/null\";"
        echo "Dir::Etc::PreferencesParts \"$apt/preferences.d\";"
        echo "Dir::State \"$apt\";"
        echo "Dir::State::Lists \"$apt/lists\";"
        echo "Dir::State::status \"$apt/status\";"
        echo "Dir::Cache \"$apt/cache\";"
        echo "Dir::Cache::Archives \"$apt/archives\";"
        echo "Dir::Log \"$apt\";"
        echo "APT::Architecture \"$ARCH\";"
        echo "APT::Architectures { \"$ARCH\"; };"
        echo "APT::Install-Recommends \"false\";"
        echo "APT::Install-Suggests \"false\";"
        echo "APT::Get::AllowUnauthenticated \"false\";"
        echo "Acquire::AllowInsecureRepositories \"false\";"
        echo "Acquire::Languages \"none\";"
        echo "Debug::NoLocking \"true\";"
        [[ $(id -u) -eq 0 ]] && echo "APT::Sandbox::User \"root\";"
    } >"$apt/apt.conf"
    export APT_CONFIG=$apt/apt.conf

    note "reading the $SUITE package index from $uri"
    apt-get -q update >"$apt/update.log" 2>&1 || { cat "$apt/update.log" >&2; die "apt-get update for $SUITE failed"; }
    if grep -Eq '^(W|E): ' "$apt/update.log"; then
        cat "$apt/update.log" >&2
        die "apt-get update for $SUITE reported problems"
    fi
    version=$(apt-cache show --no-all-versions ffmpeg 2>/dev/null | awk '/^Version:/ { print $2; exit }')
    [[ -n $version ]] || die "the $SUITE index has no ffmpeg package"
    # The folder name may not hold ":", the separator of the library path.
    root=$CACHE_DIR/${version//:/%3a}
    if root_ready "$root"; then
        echo "$version" >"$CACHE_DIR/current"
        echo "$root"
        return
    fi

    note "downloading ffmpeg $version and its dependencies"
    apt-get -q -y --download-only --no-install-recommends install ffmpeg >"$apt/download.log" 2>&1 \
        || { cat "$apt/download.log" >&2; die "downloading ffmpeg $version failed"; }

    stage=$(mktemp -d "$CACHE_DIR/.stage.XXXXXX")
    local debs=("$apt/archives"/*.deb)
    [[ -f ${debs[0]} ]] || die "no packages were downloaded"
    printf '%s\0' "${debs[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c 'dpkg-deb -x "$1" "$0"' "$stage" \
        || die "unpacking the packages failed"
    local count=${#debs[@]}
    note "unpacked $count packages"

    local libs
    libs=$(library_path "$stage")
    note "checking the encoder"
    verify_root "$stage" "$libs" || { rm -rf -- "$stage"; die "ffmpeg $version from $SUITE lacks what the application needs (see above)"; }
    echo "$version" >"$stage/.verified"
    rm -rf -- "$root"
    mv -- "$stage" "$root"
    library_path "$root" >"$root/.library-path"
    rm -f "$apt/archives"/*.deb
    echo "$version" >"$CACHE_DIR/current"
    echo "$root"
}

# Several build folders may be provisioned at once; they share the cache.
exec 9>"$CACHE_DIR/.lock"
flock 9 || die "could not lock $CACHE_DIR/.lock"

root=""
if [[ ${REELSMITH_ENCODER_REFRESH:-0} != 1 && -f $CACHE_DIR/current ]]; then
    candidate=$(<"$CACHE_DIR/current")
    candidate=$CACHE_DIR/${candidate//:/%3a}
    root_ready "$candidate" && root=$candidate
fi
if [[ -z $root ]]; then
    root=$(provision)
fi

libs=$(<"$root/.library-path")
write_launcher "$root" "$libs" ffmpeg
write_launcher "$root" "$libs" ffprobe
"$BUILD_DIR/ffmpeg" -hide_banner -version >/dev/null 2>&1 \
    || die "the launcher $BUILD_DIR/ffmpeg does not start; remove $root and run again"
note "$BUILD_DIR/ffmpeg and ffprobe use ffmpeg $(<"$root/.verified") from $root"
