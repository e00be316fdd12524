"""Fixtures of the installer's tests (helpers live in installer_testing.py)."""
import os
import shutil
import sys
import tempfile

import pytest

from installer_testing import READ_ONLY_CONTENT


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


@pytest.fixture
def read_only_file():
    """A 0444 host file in a folder where anyone may create and rename files, so that a rename
    over it would succeed where opening it for writing fails."""
    folder = tempfile.mkdtemp(prefix="tollgrave-ro-")
    try:
        os.chmod(folder, 0o777)
        path = os.path.join(folder, "host.txt")
        with open(path, "wb") as f:
            f.write(READ_ONLY_CONTENT)
        os.chmod(path, 0o444)
        yield path
    finally:
        shutil.rmtree(folder)
