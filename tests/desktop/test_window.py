#!/usr/bin/python3
# A test program's window, for another program to draw into: a plain X
# window at the top left of the screen, mapped, in a grey of its own. It
# prints its id (0x...) and then takes commands on standard input:
#   size W H    resizes the window (as its owner, while the other draws)
# and destroys the window and ends at the end of its input.
#   test_window.py WIDTH HEIGHT      (DISPLAY names the display)
import ctypes
import sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
x11.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("test_window: cannot open the display")
grey = 0x606060
window = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, int(sys.argv[1]),
                                 int(sys.argv[2]), 0, 0, grey)
x11.XMapWindow(display, window)
x11.XSync(display, 0)
print(hex(window), flush=True)
for line in sys.stdin:
    words = line.split()
    if len(words) == 3 and words[0] == "size":
        x11.XResizeWindow(display, window, int(words[1]), int(words[2]))
        x11.XSync(display, 0)
        print("sized", flush=True)
x11.XDestroyWindow(display, window)
x11.XSync(display, 0)
x11.XCloseDisplay(display)
