#!/bin/sh
# Draws the film-frame icon and writes every size the build and the bundles use.
# Needs ImageMagick and python3; run from anywhere: sh icons/make-icons.sh
set -eu
cd "$(dirname "$0")"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

holes=""
for y in 208 344 480 616 752; do
    for x in 128 832; do
        holes="$holes -draw \"roundrectangle $x,$y $((x + 64)),$((y + 64)) 12,12\""
    done
done

eval convert -size 1024x1024 xc:none \
    -fill "'#1d2125'" -draw "'roundrectangle 96,160 928,864 96,96'" \
    -fill "'#2f6bff'" -draw "'roundrectangle 240,248 784,776 36,36'" \
    -fill "'#5b8cff'" -draw "'polygon 300,716 470,470 580,610 650,530 724,716'" \
    -fill "'#ffd66b'" -draw "'circle 640,380 640,330'" \
    -fill "'#f4f6f8'" $holes \
    "PNG32:$master"

for size in 16 24 32 48 64 128 256 512; do
    convert "$master" -filter Lanczos -resize ${size}x${size} -strip "PNG32:${size}x${size}.png"
done
cp 256x256.png 128x128@2x.png
convert 16x16.png 24x24.png 32x32.png 48x48.png 64x64.png 256x256.png icon.ico

# An Apple icon file is a list of PNG entries behind an eight-byte header.
python3 - <<'PY'
import struct
entries = [(b"ic07", "128x128.png"), (b"ic08", "256x256.png"), (b"ic09", "512x512.png")]
body = b""
for kind, name in entries:
    data = open(name, "rb").read()
    body += kind + struct.pack(">I", len(data) + 8) + data
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", len(body) + 8) + body)
PY
rm -f 512x512.png
