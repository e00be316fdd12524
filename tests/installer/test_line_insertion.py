"""Inserting a text after an anchor line: layouts, matching, line breaks and
the failures that are printed instead of raised."""
import os
import stat

import pytest

from installer_testing import READ_ONLY_CONTENT, denied, unprivileged

T = "T\n"
NOT_FOUND = "Target line '{}' not found in file. Code not added.\n"

AFTER_LINE = "add_code_after_line"
AFTER_TWO = "add_code_after_two_lines"
AFTER_THREE = "add_code_after_three_lines"

# (function, file bytes, text, anchor, resulting bytes or None when unchanged, printed)
CASES = [
    pytest.param(AFTER_LINE, b"", T, "X", None, NOT_FOUND.format("X"), id="empty-file"),
    pytest.param(AFTER_TWO, b"a\nb\n", T, "X", None, NOT_FOUND.format("X"), id="no-anchor"),
    pytest.param(AFTER_LINE, b"", T, 5, None, NOT_FOUND.format(5), id="empty-file-any-target"),
    pytest.param(AFTER_LINE, b"a\nX1\nX2\n", "\nT\n", "X", b"a\nX1\nT\nX2\n",
                 "", id="first-match-only"),
    pytest.param(AFTER_LINE, b"a\n      <X> tail\nb\n", "\nT\n", "    <X>",
                 b"a\n      <X> tail\nT\nb\n", "", id="more-indent-and-tail-match"),
    pytest.param(AFTER_LINE, b"a\n  X\nb\n", "\nT\n", "    X", None,
                 NOT_FOUND.format("    X"), id="less-indent-no-match"),
    pytest.param(AFTER_LINE, b"a\nx\n", T, "X", None, NOT_FOUND.format("X"), id="case-sensitive"),
    pytest.param(AFTER_LINE, b"a\nX\n", "\nT\n", "X", b"a\nX\nT\n", "", id="last-line-with-lf"),
    pytest.param(AFTER_LINE, b"a\nX", "\nT\n", "X", b"a\nX\nT\n", "", id="last-line-no-lf"),
    pytest.param(AFTER_LINE, b"X\n\n\nb\n", "T", "X", b"XT\n\nb\n", "",
                 id="only-the-anchor-line-break-goes"),
    pytest.param(AFTER_TWO, b"a\nX\nb\nc\n", T, "X", b"a\nX\nb\nT\nb\nc\n", "", id="two-lines"),
    pytest.param(AFTER_TWO, b"a\nX\n", T, "X", b"a\nX\nT\n", "", id="two-lines-anchor-last"),
    pytest.param(AFTER_TWO, b"X\nX\nb\n", T, "X", b"X\nX\nT\nX\nb\n", "",
                 id="two-lines-next-holds-anchor"),
    pytest.param(AFTER_THREE, b"X\nb\nc\nd\ne\n", T, "X", b"X\nb\nc\nd\nT\nb\nc\nd\ne\n", "",
                 id="three-lines"),
    pytest.param(AFTER_THREE, b"a\nX", T, "X", b"a\nXT\n", "", id="three-lines-anchor-last"),
    pytest.param(AFTER_THREE, b"X\nb\n", T, "X", None,
                 "Target line 'X' is followed by fewer than three lines in file. Code not added.\n",
                 id="three-lines-one-follows"),
    pytest.param(AFTER_THREE, b"X\nb\nc", T, "X", None,
                 "Target line 'X' is followed by fewer than three lines in file. Code not added.\n",
                 id="three-lines-two-follow"),
    pytest.param(AFTER_LINE, b"a\r\nX\r\nb\r\n", "\nT\n", "X",
                 b"a" + os.linesep.encode() + b"X" + os.linesep.encode() + b"T"
                 + os.linesep.encode() + b"b" + os.linesep.encode(), "", id="crlf-rewritten"),
    pytest.param(AFTER_TWO, "é\nX\nü\n".encode(), "ß\n", "X", "é\nX\nü\nß\nü\n".encode(), "",
                 id="default-encoding-round-trip"),
    pytest.param(AFTER_LINE, b"a\nX\n", T, 7, None,
                 "An error occurred: 'in <string>' requires string as left operand, not int\n",
                 id="target-not-str"),
    pytest.param(AFTER_THREE, b"X\nb\nc\nd\n", 42, "X", None,
                 "An error occurred: write() argument must be str, not int\n",
                 id="text-not-str-write-fails"),
]


@pytest.mark.parametrize("function, content, code, anchor, result, printed", CASES)
def test_insertion(installer, tmp_path, capsys, function, content, code, anchor, result, printed):
    path = tmp_path / "host.txt"
    path.write_bytes(content)
    assert getattr(installer, function)(str(path), code, anchor) is None
    assert capsys.readouterr().out == printed
    assert path.read_bytes() == (content if result is None else result)
    assert os.listdir(tmp_path) == ["host.txt"]


def test_undecodable_file_is_reported_and_kept(installer, tmp_path, capsys):
    path = tmp_path / "host.txt"
    path.write_bytes(b"X\n\xff\xfe\n")
    try:
        open(path).readlines()
    except Exception as exc:  # what CPython's own open reports here
        expected = f"An error occurred: {exc}\n"
    installer.add_code_after_line(str(path), T, "X")
    assert capsys.readouterr().out == expected
    assert path.read_bytes() == b"X\n\xff\xfe\n"


def test_missing_file_is_reported_not_raised(installer, tmp_path, capsys):
    path = tmp_path / "absent.html"
    installer.add_code_after_two_lines(str(path), T, "X")
    assert capsys.readouterr().out == (
        f"An error occurred: [Errno 2] No such file or directory: '{path}'\n")
    assert not path.exists()


@pytest.mark.parametrize("as_path", [str, os.fsencode, lambda p: p], ids=["str", "bytes", "Path"])
def test_any_path_open_accepts(installer, tmp_path, capsys, as_path):
    path = tmp_path / "host.txt"
    path.write_text("a\nX\nb\n")
    installer.add_code_after_line(file_path=as_path(path), target_line="X", code_to_add="\nT\n")
    assert capsys.readouterr().out == ""
    assert path.read_text() == "a\nX\nT\nb\n"


def test_rewrite_follows_symlink_and_keeps_permissions(installer, tmp_path):
    real = tmp_path / "data" / "scripts.js"
    real.parent.mkdir()
    real.write_text("X\n")
    real.chmod(0o640)
    link = tmp_path / "scripts.js"
    link.symlink_to(real)
    installer.add_code_after_line(str(link), "\nT\n", "X")
    assert link.is_symlink() and link.resolve() == real
    assert real.read_text() == "X\nT\n"
    assert stat.S_IMODE(real.stat().st_mode) == 0o640
    assert os.listdir(real.parent) == ["scripts.js"]


def test_second_call_inserts_again(installer, tmp_path):
    path = tmp_path / "host.txt"
    path.write_text("X\nb\n")
    for _ in range(2):
        installer.add_code_after_two_lines(str(path), T, "X")
    assert path.read_text() == "X\nb\nT\nb\nT\nb\n"


class Interrupt(BaseException):
    pass


class InterruptingPath:
    def __fspath__(self):
        raise Interrupt


@pytest.mark.parametrize("function", [AFTER_LINE, AFTER_TWO, AFTER_THREE])
def test_non_exception_errors_pass_through(installer, capsys, function):
    with pytest.raises(Interrupt):
        getattr(installer, function)(InterruptingPath(), T, "X")
    assert capsys.readouterr().out == ""


@pytest.mark.parametrize("function, extra", [
    (AFTER_LINE, ("\nT\n", "X")),
    (AFTER_TWO, (T, "X")),
    (AFTER_THREE, (T, "X")),
])
def test_insertion_into_a_read_only_file_is_reported_and_changes_nothing(
        installer, read_only_file, capsys, function, extra):
    with unprivileged():
        getattr(installer, function)(read_only_file, *extra)
    assert capsys.readouterr().out == f"An error occurred: {denied(read_only_file)}\n"
    with open(read_only_file, "rb") as f:
        assert f.read() == READ_ONLY_CONTENT
    assert stat.S_IMODE(os.stat(read_only_file).st_mode) == 0o444
    assert os.listdir(os.path.dirname(read_only_file)) == ["host.txt"]
