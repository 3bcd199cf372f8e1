#!/bin/sh
# Draws the launcher's icons into app/icons with ImageMagick and DejaVu Serif Bold: a gold "V" on a
# dark red rounded square (the 32 x 32 window icon's design). The results are committed; run this
# only to change them.
set -eu
out=$(cd "$(dirname "$0")/../app/icons" && pwd)
font=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
draw() {  # size file
  s=$1
  r=$((s / 8)) m=$((s / 32))
  convert -size "${s}x${s}" xc:none -fill '#7A1F1F' \
    -draw "roundrectangle $m,$m $((s - 1 - m)),$((s - 1 - m)) $r,$r" \
    -fill '#E8C170' -font "$font" -pointsize $((s * 3 / 4)) -gravity center -annotate +0+$((s / 32)) V \
    -depth 8 "PNG32:$2"
}
draw 128 "$out/128x128.png"
draw 256 "$out/128x128@2x.png"
draw 64 /tmp/vexmoor-icon-64.png
draw 48 /tmp/vexmoor-icon-48.png
draw 16 /tmp/vexmoor-icon-16.png
convert "$out/128x128@2x.png" /tmp/vexmoor-icon-64.png /tmp/vexmoor-icon-48.png "$out/icon-32.png" \
  /tmp/vexmoor-icon-16.png "$out/icon.ico"
rm -f /tmp/vexmoor-icon-64.png /tmp/vexmoor-icon-48.png /tmp/vexmoor-icon-16.png
