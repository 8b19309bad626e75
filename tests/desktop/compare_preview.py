#!/usr/bin/python3
"""Whether a screenshot of the video setup dialog's preview shows a picture
of the clip: the crop (raw RGB, WIDTH x HEIGHT) against every frame of the
YUV4MPEG2 clip (4:2:0, converted as BT.601 with limited range), on a grid
of sample points.

  compare_preview.py CROP.rgb WIDTH HEIGHT CLIP.y4m

Prints the best frame and its mean difference per colour value; exit
status 0 when that frame matches (below 12) and the crop is no flat
picture, else 1.
"""
import sys

STEP = 8  # one sample every 8 pixels each way


def clip_frames(path):
    with open(path, "rb") as f:
        header = f.readline().split()
        width = int([w for w in header if w.startswith(b"W")][0][1:])
        height = int([h for h in header if h.startswith(b"H")][0][1:])
        size = width * height * 3 // 2
        while True:
            line = f.readline()
            if not line.startswith(b"FRAME"):
                return
            data = f.read(size)
            if len(data) < size:
                return
            yield width, height, data


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v + 0.5)


def rgb_of(width, height, data, x, y):
    luma = data[y * width + x]
    chroma_at = (y // 2) * (width // 2) + x // 2
    u = data[width * height + chroma_at] - 128
    v = data[width * height + width * height // 4 + chroma_at] - 128
    c = 1.164 * (luma - 16)
    return clamp(c + 1.596 * v), clamp(c - 0.392 * u - 0.813 * v), clamp(c + 2.017 * u)


def main(argv):
    crop_path, width, height, clip = argv[1], int(argv[2]), int(argv[3]), argv[4]
    crop = open(crop_path, "rb").read()
    if len(crop) < width * height * 3:
        print("compare_preview: the crop is short")
        return 1
    points = [(x, y) for y in range(STEP // 2, height, STEP) for x in range(STEP // 2, width, STEP)]
    shot = [tuple(crop[3 * (y * width + x): 3 * (y * width + x) + 3]) for x, y in points]
    spread = max(max(p) for p in shot) - min(min(p) for p in shot)
    best, best_frame = None, -1
    for number, (fw, fh, data) in enumerate(clip_frames(clip)):
        if (fw, fh) != (width, height):
            print("compare_preview: the clip is %dx%d, the preview %dx%d" % (fw, fh, width, height))
            return 1
        total = 0
        for (x, y), seen in zip(points, shot):
            r, g, b = rgb_of(fw, fh, data, x, y)
            total += abs(r - seen[0]) + abs(g - seen[1]) + abs(b - seen[2])
        diff = total / (3.0 * len(points))
        if best is None or diff < best:
            best, best_frame = diff, number
    print("best frame %d, mean difference %.2f, spread %d" % (best_frame, best if best is not None else -1, spread))
    return 0 if best is not None and best < 12 and spread > 64 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
