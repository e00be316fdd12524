"""A host file that its user may not write stays as it is, and the failure is the one
that opening it for writing gives, although the folder would let a new file be moved
over it. Run as root, the calls are made under the uid of nobody, for whom the file
is read-only."""
import contextlib
import os
import shutil
import stat
import tempfile

import pytest

CONTENT = b"a\nX\nb\nc\nd\n"


@contextlib.contextmanager
def unprivileged():
    if os.geteuid() != 0:
        yield
        return
    os.setegid(65534)
    os.seteuid(65534)
    try:
        yield
    finally:
        os.seteuid(0)
        os.setegid(0)


@pytest.fixture
def read_only_file():
    folder = tempfile.mkdtemp(prefix="tollgrave-ro-")
    try:
        os.chmod(folder, 0o777)  # anyone may create and rename files here
        path = os.path.join(folder, "host.txt")
        with open(path, "wb") as f:
            f.write(CONTENT)
        os.chmod(path, 0o444)
        yield path
    finally:
        shutil.rmtree(folder)


def denied(path):
    return f"[Errno 13] Permission denied: {path!r}"


@pytest.mark.parametrize("function, extra", [
    ("add_code_after_line", ("\nT\n", "X")),
    ("add_code_after_two_lines", ("T\n", "X")),
    ("add_code_after_three_lines", ("T\n", "X")),
])
def test_insertion_into_a_read_only_file_is_reported_and_changes_nothing(
        installer, read_only_file, capsys, function, extra):
    with unprivileged():
        getattr(installer, function)(read_only_file, *extra)
    assert capsys.readouterr().out == f"An error occurred: {denied(read_only_file)}\n"
    with open(read_only_file, "rb") as f:
        assert f.read() == CONTENT
    assert stat.S_IMODE(os.stat(read_only_file).st_mode) == 0o444
    assert os.listdir(os.path.dirname(read_only_file)) == ["host.txt"]


@pytest.mark.parametrize("function", ["delete_blocks_from_html_file", "delete_blocks_from_js_file"])
def test_block_removal_from_a_read_only_file_raises_and_changes_nothing(installer, read_only_file, function):
    with unprivileged(), pytest.raises(PermissionError) as raised:
        getattr(installer, function)(read_only_file, ["X"])
    assert str(raised.value) == denied(read_only_file)
    with open(read_only_file, "rb") as f:
        assert f.read() == CONTENT
    assert os.listdir(os.path.dirname(read_only_file)) == ["host.txt"]
