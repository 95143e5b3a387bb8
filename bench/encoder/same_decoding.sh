#!/usr/bin/env bash
# Does the encoder of a build folder read every kind of clip, soundtrack and picture the
# application accepts as another encoder does (a full FFmpeg build, such as Debian's package)?
# The other encoder makes one small file of each kind, with the codecs such files usually hold;
# then both encoders describe each file (the lines the application reads: "Duration:", the
# streams) and decode every stream of it, frame by frame, to checksums (framemd5).
#
#   bash bench/encoder/same_decoding.sh BUILD_DIR OTHER_ENCODER
#
# The files are made in ${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/same-decoding. The script
# prints one line a file and fails when any file is described or decoded differently, or cannot
# be made by the other encoder.
set -euo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR OTHER_ENCODER}" && pwd)
other=${2:?usage: $0 BUILD_DIR OTHER_ENCODER}
this=$build/ffmpeg
for tool in "$this" "$other"; do
    [[ -x $tool ]] || { echo "missing $tool" >&2; exit 1; }
done
work=${REELSMITH_BENCH_DIR:-/tmp/reelsmith-bench}/same-decoding
rm -rf "$work"
mkdir -p "$work"

picture="testsrc2=size=320x240:rate=25:duration=1"
tone="sine=frequency=440:sample_rate=48000:duration=1"
make() {
    local name=$1
    shift
    "$other" -hide_banner -loglevel error -y "$@" "$work/$name"
}
clip() {
    local name=$1
    shift
    make "$name" -f lavfi -i "$picture" -f lavfi -i "$tone" -ac 2 "$@"
}
sound() {
    local name=$1
    shift
    make "$name" -f lavfi -i "$tone" -ac 2 "$@"
}
still() {
    local name=$1
    shift
    make "$name" -f lavfi -i "testsrc2=size=320x240" -frames:v 1 -update 1 "$@"
}

# Clips: MP4, M4V, MOV, AVI, MKV and WEBM with their usual codecs.
clip h264-aac.mp4 -c:v libx264 -pix_fmt yuv420p -c:a aac
clip h264-high10-eac3.mp4 -c:v libx264 -pix_fmt yuv420p10le -c:a eac3
clip hevc-aac.mp4 -c:v libx265 -x265-params log-level=error -tag:v hvc1 -c:a aac
clip hevc-main10-opus.mkv -c:v libx265 -x265-params log-level=error -pix_fmt yuv420p10le -c:a libopus
clip h264-alac.m4v -c:v libx264 -c:a alac
clip mpeg4-mp3.avi -c:v mpeg4 -c:a libmp3lame
clip mjpeg-pcm.avi -c:v mjpeg -c:a pcm_s16le
clip prores-pcm24.mov -c:v prores_ks -profile:v 3 -c:a pcm_s24le
clip dv-pcm.mov -vf scale=720:480,setsar=8/9 -c:v dvvideo -pix_fmt yuv411p -ar 48000 -c:a pcm_s16le
clip mpeg2-ac3.mkv -c:v mpeg2video -c:a ac3
clip vp8-vorbis.webm -c:v libvpx -c:a libvorbis
clip vp9-opus.webm -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus
clip av1-opus.mkv -c:v libaom-av1 -cpu-used 8 -c:a libopus
clip h264-flac.mkv -c:v libx264 -c:a flac
# A phone's portrait clip: the picture stored across, with a turn to show it upright.
make turned-h264.mp4 -display_rotation 90 -i "$work/h264-aac.mp4" -c copy
# Soundtracks: WAV, MP3, M4A/AAC, AIFF, FLAC, OGG.
sound s16.wav -c:a pcm_s16le
sound s24.wav -c:a pcm_s24le
sound float.wav -c:a pcm_f32le
sound song.mp3 -c:a libmp3lame
sound song.m4a -c:a aac
sound lossless.m4a -c:a alac
sound song.aac -c:a aac
sound song.aiff -c:a pcm_s16be
sound song.flac -c:a flac
sound vorbis.ogg -c:a libvorbis
sound opus.ogg -c:a libopus
# Pictures: PNG, JPEG, TIFF, TGA in their common layouts.
still rgb.png -pix_fmt rgb24
still rgba.png -pix_fmt rgba
still deep.png -pix_fmt rgb48be
still palette.png -pix_fmt pal8
still grey.png -pix_fmt gray
still camera.jpg -pix_fmt yuvj420p
still fine.jpg -pix_fmt yuvj444p
still grey.jpg -pix_fmt gray
still deflate.tif -compression_algo deflate
still lzw.tif -compression_algo lzw -pix_fmt rgba
still packbits.tif -compression_algo packbits -pix_fmt rgb48le
still rgb.tga -pix_fmt bgr24
still rle.tga -rle 1 -pix_fmt bgra

# The encoder's description, without the addresses of its log lines.
describe() {
    "$1" -hide_banner -i "$2" 2>&1 | sed -E 's/ @ 0x[0-9a-f]+//' || true
}
decode() {
    "$1" -hide_banner -loglevel error -i "$2" -map 0 -f framemd5 - 2>&1
}

different=0
for file in "$work"/*.*; do
    name=${file##*/}
    describe "$other" "$file" >"$file.other-description"
    describe "$this" "$file" >"$file.this-description"
    decode "$other" "$file" >"$file.other-framemd5"
    decode "$this" "$file" >"$file.this-framemd5"
    frames=$(grep -vc '^#' "$file.other-framemd5" || true)
    if ! cmp -s "$file.other-description" "$file.this-description"; then
        echo "$name: described differently:" >&2
        diff "$file.other-description" "$file.this-description" >&2 || true
        different=1
    elif ! cmp -s "$file.other-framemd5" "$file.this-framemd5"; then
        echo "$name: decoded differently (see $file.*-framemd5)" >&2
        different=1
    else
        echo "$name: same description, same $frames decoded frames"
    fi
done
exit $different
