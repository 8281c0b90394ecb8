"""A window's pixels as the X server shows them, read with Xlib through ctypes (no module beyond
Python's own): for the tests that look at what an application's window shows.

    python3 window_pixels.py WINDOW X Y WIDTH HEIGHT RRGGBB   prints how many pixels of that
                                                             area are within 12 of the colour

Imported: pixels(window) gives (width, height, rows of (r, g, b)), matching(...) the count."""
import ctypes
import sys

_xlib = ctypes.cdll.LoadLibrary("libX11.so.6")


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
_xlib.XGetImage.restype = ctypes.POINTER(_XImage)
_xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_ZPIXMAP = 2


def pixels(window):
    """(width, height, rows) of the window's pixels, each row a list of (r, g, b); None where the
    window cannot be read (it is gone, or not a 32-bit-per-pixel true-colour window)."""
    display = _xlib.XOpenDisplay(None)
    if not display:
        return None
    try:
        window = int(window, 16) if isinstance(window, str) else int(window)
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not _xlib.XGetGeometry(display, window, *(ctypes.byref(v) for v in (root, x, y, width, height,
                                                                                  border, depth))):
            return None
        image_pointer = _xlib.XGetImage(display, window, 0, 0, width.value, height.value, 0xffffffff, _ZPIXMAP)
        if not image_pointer:
            return None
        image = image_pointer.contents
        if image.bits_per_pixel != 32:
            return None
        width, height, stride = image.width, image.height, image.bytes_per_line
        data = ctypes.string_at(image.data, stride * height)
        _xlib.XFree(image.data)
        _xlib.XFree(image_pointer)
        rows = []
        for row in range(height):
            line = data[row * stride:row * stride + 4 * width]
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, len(line), 4)])
        return width, height, rows
    finally:
        _xlib.XCloseDisplay(display)


def matching(picture, area, colour, tolerance=12):
    """How many pixels of area (x, y, width, height) of a picture are within tolerance of colour
    (0xRRGGBB) in every channel."""
    if picture is None:
        return 0
    width, height, rows = picture
    x0, y0, w, h = area
    wanted = ((colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff)
    return sum(1 for y in range(max(0, y0), min(height, y0 + h)) for x in range(max(0, x0), min(width, x0 + w))
               if all(abs(a - b) <= tolerance for a, b in zip(rows[y][x], wanted)))


if __name__ == "__main__":
    window, x, y, w, h, colour = sys.argv[1:7]
    print(matching(pixels(window), (int(x), int(y), int(w), int(h)), int(colour, 16)))
