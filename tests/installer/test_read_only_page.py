"""The install run at import on a host page it cannot change: the page's files, their folder, or
the whole file system read-only. The import succeeds, the edits' own lines are printed, and one
last line says that the page was left as it was; a folder that only takes no new file gets the
edits in place."""
import os
import subprocess

import pytest

from installer_testing import expected_html, expected_js, fresh_ui, run_install

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="needs root: chattr +i and mount")


def snapshot(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


@pytest.fixture
def immutable(tmp_path):
    """immutable(path): chattr +i, which stops root too (chmod does not), undone afterwards."""
    made = []

    def make(path):
        if subprocess.run(["chattr", "+i", str(path)], capture_output=True).returncode != 0:
            pytest.skip("chattr +i is not available here")
        made.append(path)

    yield make
    for path in made:
        subprocess.run(["chattr", "-i", str(path)], capture_output=True)


@pytest.fixture
def read_only_mount(tmp_path):
    """A fresh host page on a tmpfs mounted read-only: every write fails with EROFS."""
    mount_point = tmp_path / "mnt"
    mount_point.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", str(mount_point)],
                      capture_output=True).returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    try:
        ui = fresh_ui(mount_point / "ui")
        remounted = subprocess.run(["mount", "-o", "remount,ro", str(mount_point)],
                                   capture_output=True, text=True)
        assert remounted.returncode == 0, remounted.stderr
        yield ui
    finally:
        subprocess.run(["umount", str(mount_point)], capture_output=True)


def errors(why, *paths):
    """The lines of the edits: two for each file, as the insertion functions print them."""
    return "".join(f"An error occurred: {why}: '{path}'\n" * 2 for path in paths)


@pytest.mark.parametrize("locked", ["files and folder", "the files", "index.html"])
def test_a_read_only_page_is_left_byte_for_byte_and_said_so_last(locked, tmp_path, immutable):
    ui = fresh_ui(tmp_path / "ui")
    before = snapshot(ui)
    html, js = ui / "index.html", ui / "scripts.js"
    for path in {"files and folder": [html, js, ui], "the files": [html, js],
                 "index.html": [html]}[locked]:
        immutable(path)
    done = run_install(ui)
    assert done.returncode == 0, done.stderr
    denied = "[Errno 1] Operation not permitted"
    if locked == "index.html":
        assert done.stdout == errors(denied, html) + (
            f"the host page could not be changed: {html} is read-only\n")
        assert js.read_text() == expected_js(before["scripts.js"].decode())
        assert html.read_bytes() == before["index.html"]
    else:
        assert done.stdout == errors(denied, html, js) + (
            f"the host page could not be changed: {html} and {js} are read-only\n")
        assert snapshot(ui) == before
    assert sorted(p.name for p in ui.iterdir()) == sorted(before)


def test_a_read_only_file_system_is_left_as_it_was_and_said_so_last(read_only_mount):
    ui = read_only_mount
    before = snapshot(ui)
    done = run_install(ui)
    assert done.returncode == 0, done.stderr
    html, js = ui / "index.html", ui / "scripts.js"
    assert done.stdout == errors("[Errno 30] Read-only file system", html, js) + (
        f"the host page could not be changed: {html} and {js} are read-only\n")
    assert snapshot(ui) == before


def test_a_folder_that_takes_no_new_file_gets_the_edits_in_place(tmp_path, immutable):
    """The files are writable, only their folder is not: the rewrite is made in place."""
    ui = fresh_ui(tmp_path / "ui")
    before = snapshot(ui)
    inode = (ui / "index.html").stat().st_ino
    immutable(ui)
    done = run_install(ui)
    assert done.returncode == 0, done.stderr
    assert done.stdout == ""
    assert (ui / "index.html").read_text() == expected_html(before["index.html"].decode())
    assert (ui / "scripts.js").read_text() == expected_js(before["scripts.js"].decode())
    assert (ui / "index.html").stat().st_ino == inode
    assert sorted(p.name for p in ui.iterdir()) == sorted(before)


def test_a_page_already_installed_in_a_read_only_folder_is_told_as_installed(tmp_path, immutable):
    ui = fresh_ui(tmp_path / "ui")
    assert run_install(ui).returncode == 0
    installed = snapshot(ui)
    for path in (ui / "index.html", ui / "scripts.js", ui):
        immutable(path)
    done = run_install(ui)
    assert done.returncode == 0, done.stderr
    assert "could not be changed" not in done.stdout
    assert done.stdout.count("Tollgrave is already installed") == 2
    assert snapshot(ui) == installed
