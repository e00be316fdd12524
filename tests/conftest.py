"""Shared test set-up: a local SMTP sink and a way to delete a module attribute in place. (The
reference host, refhost with its modules Spindrel, Quantara and Veltrace, is installed in .venv.)"""
import subprocess

import pytest

from smtp_sink import smtp_sink as serve_smtp


@pytest.fixture
def smtp_sink():
    """A local SMTP server; its ``received`` lists (envelope, data) of each message."""
    with serve_smtp() as server:
        yield server


@pytest.fixture
def delattr_in_place():
    """delattr_in_place(module, name) deletes a module attribute for the test; afterwards the
    name is back in its old place in the module's dict. (monkeypatch.delattr puts it back at the
    end, which changes the order of the module's attributes for every later test.) Values that
    other fixtures restore are left to them."""
    removed = []

    def remove(module, name):
        namespace = vars(module)
        order = list(namespace)
        removed.append((namespace, order, name, namespace.pop(name)))

    yield remove
    for namespace, order, name, value in reversed(removed):
        current = dict(namespace)
        current.setdefault(name, value)
        namespace.clear()
        namespace.update({k: current[k] for k in order if k in current})
        namespace.update(current)  # names added meanwhile, after the others


@pytest.fixture
def small_disk(tmp_path):
    """small_disk(kib): a tmpfs of that size, mounted (as root) at a new folder under tmp_path
    and unmounted afterwards; skips where it cannot be mounted."""
    mounted = []

    def make(kib, name="disk"):
        folder = tmp_path / name
        folder.mkdir()
        run = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={kib}k", "tmpfs", str(folder)],
                             capture_output=True, text=True)
        if run.returncode != 0:
            pytest.skip(f"a tmpfs cannot be mounted here: {run.stderr.strip() or 'not root'}")
        mounted.append(folder)
        return folder

    yield make
    for folder in reversed(mounted):
        subprocess.run(["umount", "-l", str(folder)], capture_output=True)

