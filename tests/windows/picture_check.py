#!/usr/bin/env python3
"""The window's picture against its screenshot, from raw RGB (ffmpeg -pix_fmt rgb24).

    picture_check.py SHOT_1600x1200.rgb SCREEN.rgb SCREEN_W,SCREEN_H X Y W H

The screenshot must be a 320x200 frame scaled by exactly 5 across and 6 down. The window's
client area (X, Y, W, H on the screen) must show that frame in the largest centred 4:3
rectangle, each of its pixels sharp (the colour at every screen pixel's centre is the frame
pixel under it), with black bars around it. Exit status 0 when all holds.
"""
import sys


def main():
    shot = open(sys.argv[1], "rb").read()
    screen = open(sys.argv[2], "rb").read()
    sw, sh = (int(v) for v in sys.argv[3].split(","))
    x0, y0, w, h = (int(v) for v in sys.argv[4:8])
    if len(shot) != 1600 * 1200 * 3 or len(screen) != sw * sh * 3:
        print("picture_check: unexpected sizes", file=sys.stderr)
        return 1

    def shot_px(x, y):
        i = (y * 1600 + x) * 3
        return shot[i:i + 3]

    def screen_px(x, y):
        i = ((y0 + y) * sw + x0 + x) * 3
        return screen[i:i + 3]

    frame = [[shot_px(5 * x, 6 * y) for x in range(320)] for y in range(200)]
    for y in range(1200):
        row = frame[y // 6]
        for x in range(1600):
            if shot_px(x, y) != row[x // 5]:
                print(f"picture_check: the screenshot is not a 5x6 scaling at {x},{y}",
                      file=sys.stderr)
                return 1

    # The picture's place: the largest 4:3 rectangle, centred.
    pw, ph = w, w * 3 // 4
    if ph > h:
        ph, pw = h, h * 4 // 3
    px, py = (w - pw) // 2, (h - ph) // 2
    wrong = 0
    for y in range(200):
        for x in range(320):
            # The centre of the frame pixel's cell on the screen.
            cx = px + int((x + 0.5) * pw / 320)
            cy = py + int((y + 0.5) * ph / 200)
            if screen_px(cx, cy) != frame[y][x]:
                wrong += 1
    if wrong:
        print(f"picture_check: {wrong} of 64000 pixels differ on the screen", file=sys.stderr)
        return 1
    black = b"\0\0\0"
    for x, y in ((0, 0), (w - 1, h - 1), (px - 1, py + ph // 2), (px + pw, py + ph // 2),
                 (px + pw // 2, py - 1), (px + pw // 2, py + ph)):
        if 0 <= x < w and 0 <= y < h and not (px <= x < px + pw and py <= y < py + ph):
            if screen_px(x, y) != black:
                print(f"picture_check: the bar at {x},{y} is not black", file=sys.stderr)
                return 1
    print(f"picture_check: the {pw}x{ph} picture at {px},{py} of the {w}x{h} window "
          "shows the screenshot's frame")
    return 0


sys.exit(main())
