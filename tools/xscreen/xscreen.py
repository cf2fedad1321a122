"""Reads what an X display shows, straight from the server (libX11 through ctypes).

Used by the start-up benchmark (bench/startup_probe.py) and the real-window tests
(tests/app/no_flash_probe.py): a look at a window's pixels costs a fraction of a millisecond to a
few milliseconds, where a screenshot tool takes tens, so a start-up can be watched every few
milliseconds.
"""
import ctypes
import ctypes.util
import os

_x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
_Window = ctypes.c_ulong


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", _Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormaps", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XDefaultRootWindow.restype = _Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, _Window, ctypes.POINTER(_Window), ctypes.POINTER(_Window),
                            ctypes.POINTER(ctypes.POINTER(_Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XFetchName.argtypes = [ctypes.c_void_p, _Window, ctypes.POINTER(ctypes.c_char_p)]
_x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, _Window, ctypes.POINTER(_XWindowAttributes)]
_x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, _Window, _Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(_Window)]
_x11.XGetImage.restype = ctypes.POINTER(_XImage)
_x11.XGetImage.argtypes = [ctypes.c_void_p, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]  # frees the pixels as well as the image
_x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]

_ZPIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF
_IS_VIEWABLE = 2
# A window can vanish between finding and reading it: X errors are ignored, not fatal.
_ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)


class Image:
    """Pixels of a screen rectangle, 4 bytes each (blue, green, red, unused), row after row."""

    def __init__(self, width, height, data, bytes_per_line):
        self.width, self.height, self.data, self.bytes_per_line = width, height, data, bytes_per_line

    def pixel(self, x, y):
        """(red, green, blue) of one pixel."""
        at = y * self.bytes_per_line + 4 * x
        blue, green, red = self.data[at], self.data[at + 1], self.data[at + 2]
        return red, green, blue

    def greys(self, step=1):
        """Grey levels (0..255) of every `step`-th pixel of every `step`-th row."""
        for y in range(0, self.height, step):
            row = self.data[y * self.bytes_per_line: y * self.bytes_per_line + 4 * self.width: 4 * step]
            green = self.data[y * self.bytes_per_line + 1: y * self.bytes_per_line + 4 * self.width: 4 * step]
            red = self.data[y * self.bytes_per_line + 2: y * self.bytes_per_line + 4 * self.width: 4 * step]
            for blue_value, green_value, red_value in zip(row, green, red):
                yield (299 * red_value + 587 * green_value + 114 * blue_value) // 1000


class Screen:
    """The X display named by DISPLAY."""

    def __init__(self):
        self._display = _x11.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError(f"cannot open the X display {os.environ.get('DISPLAY', '(DISPLAY unset)')}")
        _x11.XSetErrorHandler(ctypes.cast(_ignore_errors, ctypes.c_void_p))
        self._root = _x11.XDefaultRootWindow(self._display)

    def find_window(self, title):
        """(x, y, width, height) on the screen of the largest viewable window named `title`, or
        None. GTK also names its hidden 10x10 group leader window after the application."""
        best = None
        stack = [self._root]
        while stack:
            window = stack.pop()
            name = ctypes.c_char_p()
            if _x11.XFetchName(self._display, window, ctypes.byref(name)) and name.value is not None:
                found = name.value == title.encode()
                _x11.XFree(name)
                attributes = _XWindowAttributes()
                if found and _x11.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)) \
                        and attributes.map_state == _IS_VIEWABLE:
                    if best is None or attributes.width * attributes.height > best[2] * best[3]:
                        x, y, child = ctypes.c_int(), ctypes.c_int(), _Window()
                        _x11.XTranslateCoordinates(self._display, window, self._root, 0, 0, ctypes.byref(x),
                                                   ctypes.byref(y), ctypes.byref(child))
                        best = (x.value, y.value, attributes.width, attributes.height)
            parent, root, children, count = _Window(), _Window(), ctypes.POINTER(_Window)(), ctypes.c_uint()
            if _x11.XQueryTree(self._display, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
                stack.extend(children[i] for i in range(count.value))
                if children:
                    _x11.XFree(children)
        return best

    def grab(self, x, y, width, height):
        """What the screen shows in a rectangle, or None when it cannot be read."""
        image = _x11.XGetImage(self._display, self._root, x, y, width, height, _ALL_PLANES, _ZPIXMAP)
        if not image:
            return None
        try:
            contents = image.contents
            if contents.bits_per_pixel != 32:
                raise RuntimeError(f"unexpected screen depth: {contents.bits_per_pixel} bits per pixel")
            data = ctypes.string_at(contents.data, contents.bytes_per_line * contents.height)
            return Image(contents.width, contents.height, data, contents.bytes_per_line)
        finally:
            _x11.XDestroyImage(image)
