"""Clicks on the screen with pyautogui. Its fail-safe stays on, so that moving the mouse into a
corner of the screen stops a session; its pause between calls is taken off, because every click
is followed by reading its effect on the page instead."""


class Clicker:
    def __init__(self):
        import pyautogui    # only once the display is known to exist
        pyautogui.FAILSAFE = True
        pyautogui.PAUSE = 0.0
        self._gui = pyautogui
        self.clicks = 0

    def click(self, field):
        x, y = field.centre
        self._gui.click(x, y)
        self.clicks += 1


def failsafe_error():
    """The exception type pyautogui raises when the mouse is in a corner."""
    import pyautogui
    return pyautogui.FailSafeException
