#!/usr/bin/env bash
# The tests' fake camera seen by an independent client, v4l2-ctl: it lists
# the camera's formats, sizes and rates, and streams 30 YUYV and 5 MJPEG
# pictures of the sizes it set (the MJPEG ones without Huffman tables).
#   v4l2_ctl_test.sh V4L2-CTL FAKE-CAMERA-LIBRARY SCRATCH-DIRECTORY
set -euo pipefail
ctl=$1
export LD_PRELOAD=$2
scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"

formats=$(timeout 60 "$ctl" -d /dev/video0 --info --list-formats-ext)
for want in "Card type        : HV Fake Camera" "'YUYV' (YUYV 4:2:2)" "'MJPG' (Motion-JPEG, compressed)" \
            "Size: Discrete 320x240" "Size: Discrete 352x288" "(30.000 fps)" "(15.000 fps)"; do
  grep -qF "$want" <<<"$formats" || { echo "v4l2-ctl does not list: $want"; echo "$formats"; exit 1; }
done

timeout 60 "$ctl" -d /dev/video0 --set-fmt-video=width=320,height=240,pixelformat=YUYV \
  --stream-mmap --stream-count=30 --stream-to="$scratch/yuyv.raw"
size=$(stat -c %s "$scratch/yuyv.raw")
[ "$size" -eq $((30 * 320 * 240 * 2)) ] || { echo "30 YUYV pictures of 320x240 take $((30 * 320 * 240 * 2)) bytes, not $size"; exit 1; }

HV_FAKE_V4L2_HUFFMAN=0 timeout 60 "$ctl" -d /dev/video0 --set-fmt-video=width=640,height=480,pixelformat=MJPG \
  --stream-mmap --stream-count=5 --stream-to="$scratch/mjpeg.raw"
# Five pictures, each from a start-of-image marker, none with a Huffman table.
count() { { LC_ALL=C grep -a -o "$1" "$scratch/mjpeg.raw" || true; } | wc -l; }
pictures=$(count $'\xff\xd8')
tables=$(count $'\xff\xc4')
[ "$pictures" -eq 5 ] || { echo "5 MJPEG pictures expected, $pictures found"; exit 1; }
[ "$tables" -eq 0 ] || { echo "MJPEG pictures with Huffman tables"; exit 1; }
echo "v4l2-ctl: the fake camera lists its formats and streams YUYV and MJPEG"
