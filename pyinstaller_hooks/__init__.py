"""PyInstaller hooks of the Tollgrave modules, found through the ``pyinstaller40`` entry point.

Both modules are written in C++ and import their modules from there, where PyInstaller's import
analysis cannot see them; the hooks in this folder name those imports.
"""
import os


def get_hook_dirs():
    return [os.path.dirname(__file__)]
