#!/usr/bin/python3
"""Starts the application and watches its window's pixels until the page has painted.

    startup_probe.py APP

Run inside an X display (bench/startup gives each start one of its own). Prints two figures in
milliseconds since the application was started: when its window first became viewable, and when
the header's name "Colvane" (dark text on the light appearance's header) first showed on the
screen; "none" for a step that did not happen within two minutes. The application gets
COLVANE_STARTUP_TRACE, so it writes its own start-up marks to standard error; the probe adds its
own there (the window, the web process it sees start, the painted page).

The header is read from the X server every 2 ms (tools/xscreen), so a figure is late by little
more than that.
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "xscreen"))
from xscreen import Screen  # noqa: E402

HEADER_NAME = (55, 10, 120, 30)  # x, y, width, height of the header's name, inside the window
# Grey levels (0..255): the header's text is darker than DARK_TEXT and its background brighter than
# LIGHT_BACKGROUND. A window the X server shows before anything was drawn in it is black, so dark
# pixels alone do not count.
DARK_TEXT = 90
LIGHT_BACKGROUND = 200


def child_named(parent, name):
    """Whether a process named `name` (as /proc shows it, cut to 15 characters) has `parent`."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read()
        except OSError:
            continue
        # "pid (comm) state ppid ...": the name may hold spaces, so split after its last ")".
        comm = fields[fields.index("(") + 1:fields.rindex(")")]
        ppid = int(fields[fields.rindex(")") + 2:].split()[1])
        if comm == name[:15] and ppid == parent:
            return True
    return False


def mark(launched, what):
    """A mark of the probe's own beside the application's, in the same form."""
    print(f"startup {(time.time_ns() - launched) / 1e6:.1f} probe: {what}", file=sys.stderr, flush=True)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: startup_probe.py APP")
    screen = Screen()
    launched = time.time_ns()
    env = dict(os.environ, COLVANE_STARTUP_TRACE=str(launched), ASAN_OPTIONS="detect_leaks=0")
    app = subprocess.Popen([sys.argv[1]], env=env)
    shown = painted = None
    place = None
    web_process_seen = False
    while painted is None and app.poll() is None:
        now = time.time_ns()
        if now - launched > 120 * 10**9:
            break
        if not web_process_seen and child_named(app.pid, "WebKitWebProcess"):
            web_process_seen = True
            mark(launched, "web process running")
        if place is None:
            place = screen.find_window("Colvane")
            if place is not None:
                shown = (now - launched) // 10**6
                mark(launched, "window viewable")
        if place is not None:
            x, y, width, height = HEADER_NAME
            image = screen.grab(place[0] + x, place[1] + y, width, height)
            greys = list(image.greys()) if image else [0]
            if min(greys) < DARK_TEXT and max(greys) > LIGHT_BACKGROUND:
                painted = (now - launched) // 10**6
                mark(launched, "page painted")
                break
        time.sleep(0.002)
    # A second more, so that the marks of the page's start-up calls that follow its paint are in.
    if painted is not None:
        time.sleep(1)
    app.send_signal(signal.SIGTERM)
    try:
        app.wait(10)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()
    print(f"{shown if shown is not None else 'none'} {painted if painted is not None else 'none'}")


if __name__ == "__main__":
    main()
