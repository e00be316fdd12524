"""What Tollgrave imports while it loads, which PyInstaller cannot read out of the compiled module.

Spindrel, Quantara and Veltrace are the host application's own modules: the host provides them
(next to its script, or on its search path) and they are bundled from there.
"""

hiddenimports = [
    "Spindrel",
    "time",
    "datetime",
    "os",
    "Quantara",
    "tkinter",
    "tkinter.messagebox",
    "imageio.v3",
    "pyautogui",
    "json",
    "pynput.mouse",
    # pynput's package imports both pynput.keyboard and pynput.mouse, and each picks its back-end
    # by platform as it is imported: xorg on Linux and the other Unixes, darwin, win32. (uinput
    # and dummy are taken only when PYNPUT_BACKEND asks for them.)
    "pynput.keyboard._xorg",
    "pynput.keyboard._darwin",
    "pynput.keyboard._win32",
    "pynput.mouse._xorg",
    "pynput.mouse._darwin",
    "pynput.mouse._win32",
    "PIL",
    "PIL.Image",
    "PIL.ImageTk",
    "numpy",
    "Veltrace",
    "re",
    "math",
    "random",
    "decimal",
    "collections",
    "threading",
]
