#!/usr/bin/python3
"""Starts the application and reads its whole window from the X server as often as it can, from
the first moment the window is viewable until the page has drawn and settled (1.5 s more).

    no_flash_probe.py APP

Prints one line per light frame ("light frame at N ms: mean grey G") and a last line
"FRAMES LIGHT DRAWN_MS" (DRAWN_MS "none" when the page never showed in its dark colours).
A frame is light when its mean grey level (0..255, every 8th pixel of every 8th row) is above the
middle. The page counts as drawn in its dark colours when the page's dark background (#0d1118) is
at (800, 300) in the window and some pixel is bright (text on it).
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "xscreen"))
from xscreen import Screen  # noqa: E402

DARK_BACKGROUND = (0x0D, 0x11, 0x18)
SETTLE_MS = 1500
LIMIT_MS = 60000


def main():
    screen = Screen()
    start = time.monotonic_ns()
    app = subprocess.Popen([sys.argv[1]])
    elapsed = lambda: (time.monotonic_ns() - start) // 10**6  # noqa: E731
    frames = light = 0
    drawn_at = None
    try:
        while elapsed() < LIMIT_MS:
            if app.poll() is not None:
                print("the application ended before its page was drawn")
                break
            place = screen.find_window("Colvane")
            image = screen.grab(*place) if place else None
            if image is None:
                continue
            greys = list(image.greys(step=8))
            frames += 1
            mean = sum(greys) / len(greys)
            if mean > 127:
                light += 1
                print(f"light frame at {elapsed()} ms: mean grey {mean:.0f}")
            if drawn_at is None and image.width > 800 and image.height > 300 and \
                    image.pixel(800, 300) == DARK_BACKGROUND and max(greys) > 178:
                drawn_at = elapsed()
            if drawn_at is not None and elapsed() - drawn_at > SETTLE_MS:
                break
    finally:
        app.kill()
        app.wait()
    print(f"{frames} {light} {drawn_at if drawn_at is not None else 'none'}")


if __name__ == "__main__":
    main()
