"""Fixtures of the main job's tests."""
import os
import subprocess

import pytest


@pytest.fixture
def unwritable(tmp_path):
    """unwritable(path): the file or folder ``path`` under tmp_path can no longer be written; as
    root by chattr +i, which stops root too and also keeps it from being removed or renamed.
    Undone afterwards, wherever the job moved it."""
    made = []

    def make(path):
        if os.geteuid() != 0:
            path.chmod(0o555 if path.is_dir() else 0o444)
        elif subprocess.run(["chattr", "+i", str(path)], capture_output=True).returncode != 0:
            pytest.skip("chattr +i is not available here")
        made.append(path)

    yield make
    if os.geteuid() == 0:
        if made:
            subprocess.run(["chattr", "-R", "-i", str(tmp_path)], capture_output=True)
    else:
        for path in made:
            if path.exists():
                path.chmod(0o755 if path.is_dir() else 0o644)

