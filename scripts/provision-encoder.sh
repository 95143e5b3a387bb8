#!/usr/bin/env bash
# Builds the encoder, FFmpeg's `ffmpeg` and `ffprobe`, from the FFmpeg 7.1 source that Debian 13
# packages, with only the parts the application and its tests use, and links it into a build
# folder.
#
# The application needs FFmpeg 7 (it passes the filter graph with "-/filter_complex", which the
# FFmpeg of Debian 12 rejects). A run of a full FFmpeg build spends most of its time loading the
# shared libraries of devices, networks and codecs the application never uses; this build links
# FFmpeg's own libraries into the two programs and leaves everything else out, so that a run
# loads a handful of system libraries and starts in a few milliseconds.
#
# The source package comes through a private apt configuration (its own sources list, lists and
# cache; the system's apt set-up is not changed), which verifies the index with Debian's signing
# keys and the downloaded files by their hashes. It is built with this machine's compiler against
# Debian 12's libraries (x264, x265, dav1d, ...: scripts/packages.txt), on every core. The build is
# kept in the user's cache, keyed by the source version and a hash of this script (which holds
# the configure options), so a repeat set-up is instant and any change here builds again.
#
# Usage: scripts/provision-encoder.sh <build-dir>
# Environment: REELSMITH_ENCODER_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/reelsmith/ffmpeg),
#              REELSMITH_ENCODER_REFRESH=1 to look for a newer source package even when a build is
#              cached.
set -euo pipefail

SUITE=trixie
ARCH=amd64
SOURCE_PACKAGE=ffmpeg

# What the build holds. Reading: every decoder, demuxer, parser and bitstream filter FFmpeg has
# without outside libraries (a person may drop any clip, picture or soundtrack; they cost next to
# nothing at start-up once linked in), dav1d for AV1 and libxml2 for the manifest formats, so that
# such a file is named for what it is and refused by the format whitelist. Filters: all of
# FFmpeg's own. Writing: only the encoders and formats that the application's runs and the tests'
# fixture-making name, or that a named output format picks by default. Protocols: FFmpeg's own
# that need no network but prompeg, which only sends to it (the application allows only "file";
# an input named with another one, "concat:" say, is refused by the protocol whitelist in words
# the application recognises). No devices but lavfi (filter graphs read as inputs, with which the
# tests make their media), no network, no hardware acceleration, and nothing found on the machine
# by chance (--disable-autodetect).
CONFIGURE_OPTIONS=(
    --enable-gpl
    --disable-autodetect
    --enable-pthreads --enable-zlib --enable-bzlib --enable-lzma --enable-iconv
    --enable-libxml2 --enable-libdav1d
    --enable-libx264 --enable-libx265 --enable-libvorbis --enable-libtheora
    --disable-debug --disable-doc --disable-ffplay
    --disable-indevs --enable-indev=lavfi --disable-outdevs --disable-network --disable-hwaccels
    --disable-protocol=prompeg
    --disable-encoders
    --enable-encoder=libx264,libx265,aac,png,mjpeg
    --enable-encoder=tiff,targa,pcm_s16le,libvorbis,libtheora,rawvideo,wrapped_avframe
    --disable-muxers
    --enable-muxer=mp4,mov,ipod,matroska,ogg,wav,mpegts,image2,rawvideo,null,framemd5
)

# The final check: everything the application passes to the encoder, and what its tests and
# benchmarks make their media with.
REQUIRED_ENCODERS=(libx264 libx265 aac png mjpeg tiff targa pcm_s16le libvorbis libtheora rawvideo
    wrapped_avframe)
REQUIRED_DECODERS=(h264 hevc mpeg4 mpeg2video vp8 vp9 libdav1d prores mjpeg dvvideo png tiff targa
    aac mp3float opus vorbis flac pcm_s16le pcm_s24le pcm_s16be ac3 eac3 alac)
REQUIRED_FILTERS=(fps setpts scale format color overlay pad setsar tpad trim concat sidedata
    transpose hflip vflip premultiply aresample aformat apad atrim asetpts anullsrc
    testsrc testsrc2 sine aevalsrc drawbox silencedetect psnr)
REQUIRED_MUXERS=(mp4 mov ipod matroska ogg wav mpegts image2 rawvideo null framemd5)
REQUIRED_DEMUXERS=(mov matroska avi image2 png_pipe jpeg_pipe tiff_pipe concat wav mp3 aac aiff
    flac ogg lavfi ffmetadata dash hls mpegts)
REQUIRED_PROTOCOLS=(file pipe)

die() {
    echo "provision-encoder: $*" >&2
    exit 1
}
note() { echo "provision-encoder: $*" >&2; }

[[ $# -eq 1 && -n $1 ]] || die "usage: $0 <build-dir>"
[[ $(dpkg --print-architecture 2>/dev/null) == "$ARCH" ]] \
    || die "only $ARCH machines are supported (this one is $(dpkg --print-architecture 2>/dev/null || echo unknown))"
for tool in apt-get dpkg-source gpgv flock make nasm gcc sha256sum; do
    command -v "$tool" >/dev/null || die "'$tool' is missing; run scripts/setup.sh or install it"
done

mkdir -p -- "$1"
BUILD_DIR=$(cd -- "$1" && pwd)
CACHE_DIR=${REELSMITH_ENCODER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/reelsmith/ffmpeg}
mkdir -p -- "$CACHE_DIR"
CACHE_DIR=$(cd -- "$CACHE_DIR" && pwd)
# The options above live in this file, so its hash names the build they make.
KEY=$(sha256sum <"${BASH_SOURCE[0]}" | cut -c1-12)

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

# The cache folder of one source version built by this script.
root_of() { echo "$CACHE_DIR/${1#*:}-$KEY"; }

# A build that passed the final check holds this file, naming the source version.
root_ready() { [[ -f $1/.verified && -x $1/bin/ffmpeg && -x $1/bin/ffprobe ]]; }

# Checks everything the application passes to the encoder; prints what is missing.
verify_build() {
    local bin=$1 work out item kind list problems=()
    out=$("$bin/ffmpeg" -hide_banner -version 2>&1 | head -1) || true
    [[ $out =~ ^ffmpeg\ version\ (n)?7\. ]] || problems+=("ffmpeg reports '${out}', not version 7.x")
    out=$("$bin/ffprobe" -hide_banner -version 2>&1 | head -1) || true
    [[ $out =~ ^ffprobe\ version\ (n)?7\. ]] || problems+=("ffprobe reports '${out}', not version 7.x")
    # "-h KIND=NAME" describes one part, or says it is unknown. Demuxers and muxers are described
    # under all their names at once ("Demuxer mov,mp4,m4a,3gp,3g2,mj2 [QuickTime / MOV]:").
    for kind in encoder decoder filter muxer demuxer protocol; do
        list="REQUIRED_${kind^^}S[@]"
        for item in "${!list}"; do
            out=$("$bin/ffmpeg" -hide_banner -h "$kind=$item" 2>&1 | head -1) || true
            case $kind in
            protocol) [[ -n $out && $out != Unknown* ]] ;;
            *) [[ $out =~ ^[A-Z][a-z]+\ ([^ ]+,)?$item([, ]|:?$) && ${out%% *} == "${kind^}" ]] ;;
            esac || problems+=("$kind $item is missing")
        done
    done
    # The graph-from-file option, with a graph that uses a few of the filters above.
    work=$(mktemp -d)
    printf '%s\n' 'color=c=black:s=32x32:r=5:d=1,format=yuv420p,setsar=1[v]' >"$work/graph.txt"
    if ! out=$("$bin/ffmpeg" -hide_banner -loglevel error -nostdin -/filter_complex "$work/graph.txt" \
            -map '[v]' -c:v libx264 -fps_mode cfr -movflags +faststart -y "$work/check.mp4" 2>&1); then
        problems+=("a run with -/filter_complex failed: ${out:0:300}")
    fi
    rm -rf -- "$work"
    if ((${#problems[@]})); then
        printf '  %s\n' "${problems[@]}" >&2
        return 1
    fi
}

# Points a private apt configuration at the source index of the newer release and reads the index.
read_source_index() {
    local apt=$1 uri keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    uri=$(archive_uri)
    [[ -n $uri ]] || die "could not find the Debian archive address in /etc/apt (sources.list or sources.list.d/*.sources)"
    # Signatures are always verified, with the Debian keyring the machine trusts; Debian 12's
    # debian-archive-keyring (12u2 and later) carries the Debian 13 keys.
    [[ -f $keyring ]] || die "the Debian archive keyring is missing (install debian-archive-keyring)"
    # Key user ids are stored as plain text in the keyring.
    grep -aq '(13/trixie)' "$keyring" \
        || die "the keyring $keyring lacks the Debian 13 signing keys; upgrade debian-archive-keyring (apt-get install debian-archive-keyring)"

    mkdir -p "$apt"/{lists/partial,archives/partial,cache,conf.d,preferences.d,sources.d}
    : >"$apt/status"
    echo "deb-src [signed-by=$keyring] $uri $SUITE main" >"$apt/sources.list"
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
        echo "APT::Get::AllowUnauthenticated \"false\";"
        echo "Acquire::AllowInsecureRepositories \"false\";"
        echo "Acquire::Languages \"none\";"
        echo "Debug::NoLocking \"true\";"
        [[ $(id -u) -eq 0 ]] && echo "APT::Sandbox::User \"root\";"
    } >"$apt/apt.conf"
    export APT_CONFIG=$apt/apt.conf

    note "reading the $SUITE source index from $uri"
    apt-get -q update >"$apt/update.log" 2>&1 || { cat "$apt/update.log" >&2; die "apt-get update for $SUITE failed"; }
    if grep -Eq '^(W|E): ' "$apt/update.log"; then
        cat "$apt/update.log" >&2
        die "apt-get update for $SUITE reported problems"
    fi
}

# The newest version of the source package in the index read last.
newest_source_version() {
    local version best=""
    while read -r version; do
        if [[ -z $best ]] || dpkg --compare-versions "$version" gt "$best"; then
            best=$version
        fi
    done < <(apt-cache showsrc --only-source "$SOURCE_PACKAGE" 2>/dev/null | awk '/^Version:/ { print $2 }')
    [[ -n $best ]] || die "the $SUITE index has no $SOURCE_PACKAGE source package"
    echo "$best"
}

# Downloads, unpacks (with Debian's patches), configures and builds one source version; prints
# the folder of the checked build.
build() {
    local version=$1 root work log jobs
    root=$(root_of "$version")
    work=$(mktemp -d "$CACHE_DIR/.build.XXXXXX")
    # The work folder goes however this ends (its name is written into the trap, which runs
    # after this function's variables are gone); the lock keeps other set-ups out meanwhile.
    trap "rm -rf -- $(printf '%q' "$work")" EXIT
    log=$CACHE_DIR/build.log
    : >"$log"

    note "downloading the $SOURCE_PACKAGE $version source package"
    (cd "$work" && apt-get -q source --download-only --only-source "$SOURCE_PACKAGE=$version") >>"$log" 2>&1 \
        || { tail -20 "$log" >&2; die "downloading the $SOURCE_PACKAGE $version source failed"; }
    local dsc=("$work"/*.dsc)
    [[ -f ${dsc[0]} ]] || die "the $SOURCE_PACKAGE $version source package holds no .dsc file"
    # apt has checked the files against the signed index; dpkg-source checks them against the
    # .dsc again and says it cannot check the uploader's own signature, which is expected.
    dpkg-source --no-copy -x "${dsc[0]}" "$work/source" >>"$log" 2>&1 \
        || { tail -20 "$log" >&2; die "unpacking the $SOURCE_PACKAGE $version source failed"; }

    jobs=$(nproc)
    local started=$SECONDS
    note "building FFmpeg from $SOURCE_PACKAGE $version on $jobs cores (a few minutes; log: $log)"
    mkdir -p "$work/build" "$work/static"
    # Debian's shared libtheoradec links cairo, and through it X11, for a debugging display; linked
    # from its static library, only the header and comment functions that the Theora encoder
    # calls come in. The linker takes a library from the first folder that holds it.
    ln -s "$(pkg-config --variable=libdir theoradec)/libtheoradec.a" "$work/static/"
    (cd "$work/build" && "$work/source/configure" "${CONFIGURE_OPTIONS[@]}" \
        --extra-ldflags="-L$work/static") >>"$log" 2>&1 \
        || { tail -15 "$log" >&2; die "configuring FFmpeg failed (see $log)"; }
    make -C "$work/build" -j "$jobs" >>"$log" 2>&1 \
        || { grep -E -m 20 'error|Error' "$log" >&2; die "building FFmpeg failed (see $log)"; }

    note "built in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
    local stage=$work/stage
    mkdir -p "$stage/bin"
    install -m 755 "$work/build/ffmpeg" "$work/build/ffprobe" "$stage/bin/"
    note "checking the encoder"
    verify_build "$stage/bin" || die "the FFmpeg build from $SOURCE_PACKAGE $version lacks what the application needs (see above)"
    echo "$version" >"$stage/.verified"
    rm -rf -- "$root"
    mv -- "$stage" "$root"
    echo "$version" >"$CACHE_DIR/current-$KEY"
    echo "$root"
}

# Several build folders may be provisioned at once; they share the cache.
exec 9>"$CACHE_DIR/.lock"
flock 9 || die "could not lock $CACHE_DIR/.lock"

root=""
if [[ ${REELSMITH_ENCODER_REFRESH:-0} != 1 && -f $CACHE_DIR/current-$KEY ]]; then
    candidate=$(root_of "$(<"$CACHE_DIR/current-$KEY")")
    # A cached build that no longer starts (a system library it links has gone) is built again.
    if root_ready "$candidate" && "$candidate/bin/ffmpeg" -hide_banner -version >/dev/null 2>&1; then
        root=$candidate
    fi
fi
if [[ -z $root ]]; then
    read_source_index "$CACHE_DIR/source-apt"
    version=$(newest_source_version)
    root=$(root_of "$version")
    if ! root_ready "$root" || ! "$root/bin/ffmpeg" -hide_banner -version >/dev/null 2>&1; then
        root=$(build "$version")
    fi
    echo "$version" >"$CACHE_DIR/current-$KEY"
fi

# The programs stay in the cache; the build folder holds links to them, found beside the
# application's executable.
for name in ffmpeg ffprobe; do
    ln -sfn -- "$root/bin/$name" "$BUILD_DIR/.$name.link"
    mv -fT -- "$BUILD_DIR/.$name.link" "$BUILD_DIR/$name"
done
"$BUILD_DIR/ffmpeg" -hide_banner -version >/dev/null 2>&1 \
    || die "$BUILD_DIR/ffmpeg does not start; remove $root and run again"
note "$BUILD_DIR/ffmpeg and ffprobe are FFmpeg from $SOURCE_PACKAGE $(<"$root/.verified") in $root"
