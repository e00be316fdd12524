"""Fixtures of the installer's tests (helpers live in installer_testing.py)."""
import sys

import pytest


@pytest.fixture(scope="session")
def installer(tmp_path_factory):
    """The module, imported into the test process with an empty host folder, so
    the install run at import finds no host files and edits nothing."""
    empty = tmp_path_factory.mktemp("no-host-files")
    had = hasattr(sys, "_MEIPASS")
    saved = getattr(sys, "_MEIPASS", None)
    sys._MEIPASS = str(empty)
    try:
        import Add_strategy_Tollgrave
    finally:
        if had:
            sys._MEIPASS = saved
        else:
            del sys._MEIPASS
    assert list(empty.iterdir()) == []
    return Add_strategy_Tollgrave
