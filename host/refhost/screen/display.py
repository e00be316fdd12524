"""The X display a screen session plays on: it must exist, and show 24-bit colour, before the
engine (which imports pyautogui) or any screenshot touches it."""
import os

from .reader import ScreenError

DEPTHS = (24, 32)
XVFB_HINT = 'xvfb-run -s "-screen 0 1280x1024x24"'


class NoDisplay(ScreenError):
    """No usable X display for a screen session."""


def check():
    """The display's name and (width, height); NoDisplay in one line when it will not do."""
    name = os.environ.get("DISPLAY")
    if not name:
        raise NoDisplay(f"a screen session needs an X display; there is none (DISPLAY is unset): "
                        f"run it under {XVFB_HINT}, or scripts/run-main --screen, which does")
    try:
        from Xlib import display as xdisplay
        from Xlib.error import DisplayError
    except ImportError:
        raise NoDisplay("python-xlib is missing (it comes with pyautogui)") from None
    try:
        shown = xdisplay.Display(name)
    except (DisplayError, OSError) as e:
        raise NoDisplay(f"the display {name} cannot be opened ({e})") from None
    try:
        screen = shown.screen()
        depth, size = screen.root_depth, (screen.width_in_pixels, screen.height_in_pixels)
    finally:
        shown.close()
    if depth not in DEPTHS:
        # Pillow's grab reads a 16-bit screen wrongly, and the page's colours would not survive.
        raise NoDisplay(f"the display {name} has a depth of {depth} bits; a screen session reads "
                        f"24-bit colour ({XVFB_HINT})")
    return name, size
