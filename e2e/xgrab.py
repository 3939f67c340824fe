#!/usr/bin/python3
# For each X window id read from a line of standard input, writes what the X server shows where
# the window lies: a line "WIDTH HEIGHT" and then the pixels as RGB bytes, rows from the top (a
# line "0 0" when it cannot). It reads the root window there (XGetImage), so whatever lies above
# the window shows as the user would see it. One process serves many grabs: plain libX11
# through ctypes, and no start-up cost for each.
import ctypes
import ctypes.util
import sys

x11 = ctypes.CDLL(ctypes.util.find_library('X11'))


class XWindowAttributes(ctypes.Structure):
    _fields_ = [('x', ctypes.c_int), ('y', ctypes.c_int), ('width', ctypes.c_int), ('height', ctypes.c_int),
                ('border_width', ctypes.c_int), ('depth', ctypes.c_int), ('visual', ctypes.c_void_p),
                ('root', ctypes.c_ulong), ('rest', ctypes.c_byte * 256)]


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int), ('format', ctypes.c_int),
                ('data', ctypes.POINTER(ctypes.c_ubyte)), ('byte_order', ctypes.c_int), ('bitmap_unit', ctypes.c_int),
                ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int), ('depth', ctypes.c_int),
                ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_ulong)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                          ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
# A window gone or off the screen answers "0 0" rather than ending the process.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda display, event: 0)
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
ZPIXMAP = 2
ALL_PLANES = 0xFFFFFFFF


def grab(display, root, window):
    attributes = XWindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        return None
    left, top, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(left), ctypes.byref(top), ctypes.byref(child))
    screen = XWindowAttributes()
    x11.XGetWindowAttributes(display, root, ctypes.byref(screen))
    # Only the part of the window that lies on the screen can be read.
    width = max(0, min(attributes.width, screen.width - left.value))
    height = max(0, min(attributes.height, screen.height - top.value))
    if left.value < 0 or top.value < 0 or width == 0 or height == 0:
        return None
    image = x11.XGetImage(display, root, left.value, top.value, width, height, ALL_PLANES, ZPIXMAP)
    if not image:
        return None
    picture = image.contents
    stride, bits = picture.bytes_per_line, picture.bits_per_pixel
    raw = ctypes.string_at(picture.data, stride * height)
    x11.XFree(picture.data)
    x11.XFree(image)
    if bits != 32:
        return None
    # B, G, R, X on a little-endian screen of 24 bits, as Xvfb's.
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = raw[y * stride:y * stride + width * 4]
        at = y * width * 3
        rgb[at:at + width * 3:3] = row[2::4]
        rgb[at + 1:at + width * 3:3] = row[1::4]
        rgb[at + 2:at + width * 3:3] = row[0::4]
    return width, height, rgb


def main():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('no X display')
    x11.XSetErrorHandler(ignore_errors)
    root = x11.XDefaultRootWindow(display)
    out = sys.stdout.buffer
    for line in sys.stdin:
        try:
            picture = grab(display, root, int(line.strip(), 0))
        except ValueError:
            picture = None
        if picture is None:
            out.write(b'0 0\n')
        else:
            width, height, rgb = picture
            out.write(b'%d %d\n' % (width, height))
            out.write(rgb)
        out.flush()


main()
