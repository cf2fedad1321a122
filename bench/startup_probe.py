#!/usr/bin/python3
"""Starts the application and watches its window's pixels until the page has painted.

    startup_probe.py APP

Run inside an X display (bench/startup gives each start one of its own). Prints two figures in
milliseconds since the application was started: when its window first became viewable, and when
the header's name "Colvane" (dark text on the light appearance's header) first showed on the
screen; "none" for a step that did not happen within two minutes. The application gets
COLVANE_STARTUP_TRACE, so it writes its own start-up marks to standard error; the probe adds its
own there (the window, the web process it sees start, the painted page).

The pixels are read straight from the X server (XGetImage of a 120x30 strip of the header, a
fraction of a millisecond) every 2 ms, so a figure is late by little more than that; a screenshot
tool would take tens of milliseconds per look.
"""
import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
Window = ctypes.c_ulong


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormaps", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(Window)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage = None  # a macro in Xlib; the image's memory is freed with XFree
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]

ZPIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
IS_VIEWABLE = 2
HEADER_STRIP = (55, 10, 120, 30)  # x, y, width, height of the header's name, inside the window
# Grey levels (0..255): the header's text is darker than DARK_TEXT and its background brighter than
# LIGHT_BACKGROUND. A window the X server shows before anything was drawn in it is black, so dark
# pixels alone do not count.
DARK_TEXT = 90
LIGHT_BACKGROUND = 200


def find_window(display, root):
    """The largest viewable window named "Colvane" and its position on the screen, or None.
    GTK also names its hidden 10x10 group leader window after the application."""
    best = None
    stack = [root]
    while stack:
        window = stack.pop()
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value:
            title = name.value
            x11.XFree(name)
            if title == b"Colvane":
                attributes = XWindowAttributes()
                if x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)) and \
                        attributes.map_state == IS_VIEWABLE:
                    area = attributes.width * attributes.height
                    if best is None or area > best[0]:
                        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
                        x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                                  ctypes.byref(child))
                        best = (area, x.value, y.value)
        parent, children, count = Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
        unused_root = Window()
        if x11.XQueryTree(display, window, ctypes.byref(unused_root), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
            stack.extend(children[i] for i in range(count.value))
            if children:
                x11.XFree(children)
    return None if best is None else best[1:]


def grey_range(display, root, left, top):
    """The darkest and the brightest grey level in the header's strip, read from the screen."""
    x, y, width, height = HEADER_STRIP
    image = x11.XGetImage(display, root, left + x, top + y, width, height, ALL_PLANES, ZPIXMAP)
    if not image:
        return 255, 255
    try:
        img = image.contents
        if img.bits_per_pixel != 32:
            sys.exit(f"unexpected screen depth: {img.bits_per_pixel} bits per pixel")
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        darkest, brightest = 255, 0
        for row in range(img.height):
            line = data[row * img.bytes_per_line: row * img.bytes_per_line + 4 * img.width]
            for i in range(0, len(line), 4):
                b, g, r = line[i], line[i + 1], line[i + 2]
                grey = (299 * r + 587 * g + 114 * b) // 1000
                darkest = min(darkest, grey)
                brightest = max(brightest, grey)
        return darkest, brightest
    finally:
        x11.XFree(image)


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
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    # A window can vanish between finding and reading it: ignore X errors rather than exit.
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    ignore_errors = handler_type(lambda d, e: 0)
    x11.XSetErrorHandler(ctypes.cast(ignore_errors, ctypes.c_void_p))
    root = x11.XDefaultRootWindow(display)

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
            place = find_window(display, root)
            if place is not None:
                shown = (now - launched) // 10**6
                mark(launched, "window viewable")
        if place is not None:
            darkest, brightest = grey_range(display, root, *place)
            if darkest < DARK_TEXT and brightest > LIGHT_BACKGROUND:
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
