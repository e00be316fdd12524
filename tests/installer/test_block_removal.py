"""Removing marked blocks of HTML or JavaScript lines, and taking a full
install out again."""
import os

import pytest

from installer_testing import (A2, A4, CODE2, CODE4, JS_CLOSERS, READ_ONLY_CONTENT, denied,
                               expected_html, fresh_ui, run_install, unprivileged)

HTML = "delete_blocks_from_html_file"
JS = "delete_blocks_from_js_file"

# (function, file text, markers, surviving text)
CASES = [
    pytest.param(HTML, "<div m>\n<div>\n</div>\n</div>\nafter\n", ["m"], "after\n",
                 id="html-nested-block"),
    pytest.param(HTML, "a\n<option m>x</option>\nb\n", ["m"], "a\nb\n", id="html-one-line-block"),
    pytest.param(HTML, "<div m>\n<div>\nm inner\n</div>\n</div>\nz\n", ["m"],
                 "</div>\n</div>\nz\n", id="html-marker-inside-restarts-count"),
    pytest.param(HTML, "a\n<divider m>\nb\n</div>\nc\n", ("m",), "a\nc\n",
                 id="html-longer-word-counts-as-div"),
    pytest.param(HTML, "a\n<DIV m>\nb\n", ["m"], "a\nb\n", id="html-case-sensitive-count"),
    pytest.param(HTML, "</div>\na\n<div m></div></div>\nb\n", ["m"], "</div>\na\nb\n",
                 id="html-negative-ends-on-marker-line"),
    pytest.param(HTML, "a\n<div m>\nb\n<div>\n</div>\n", ["m"], "a\n", id="html-unclosed-runs-to-end"),
    pytest.param(HTML, "x\n<div one>\n</div>\ny\n<div two>\n</div>\nz\n", ["one", "two"],
                 "x\ny\nz\n", id="html-any-of-several-markers"),
    pytest.param(JS, "function f() { m\nx();\n}\nafter\n", ["m"], "after\n", id="js-function-block"),
    pytest.param(JS, "a();\nm();\nb();\n", ["m"], "a();\nb();\n", id="js-call-line-only"),
    pytest.param(JS, "}\na\nm { { }\n}\n}\nb\n", ["m"], "}\na\n}\nb\n",
                 id="js-stray-closer-outside-block"),
    pytest.param(JS, "x\nm }\ny\n", ["m"], "x\ny\n", id="js-negative-count-one-line"),
    pytest.param(JS, "s = '{';\nm('{')\nq\n", ["m"], "s = '{';\n", id="js-brace-in-string-counts"),
    pytest.param(JS, "ab\ncd\nxb\n", "b", "cd\n", id="js-str-markers-are-characters"),
    pytest.param(JS, "a\nb\n", [], "a\nb\n", id="js-no-markers"),
]


@pytest.mark.parametrize("function, text, markers, result", CASES)
def test_block_removal(installer, tmp_path, capsys, function, text, markers, result):
    path = tmp_path / "host"
    path.write_text(text)
    assert getattr(installer, function)(str(path), markers) is None
    assert path.read_text() == result
    assert capsys.readouterr().out == ""
    assert os.listdir(tmp_path) == ["host"]


@pytest.mark.parametrize("function", [HTML, JS])
def test_file_is_always_rewritten(installer, tmp_path, function):
    path = tmp_path / "host"
    path.write_bytes(b"a\r\nb\r\n")
    getattr(installer, function)(file_path=str(path), start_markers=())
    assert path.read_bytes() == ("a" + os.linesep + "b" + os.linesep).encode()


@pytest.mark.parametrize("function", [HTML, JS])
@pytest.mark.parametrize("markers, error, message", [
    (5, TypeError, "'int' object is not iterable"),
    ([3], TypeError, "'in <string>' requires string as left operand, not int"),
])
def test_errors_reach_the_caller_and_keep_the_file(installer, tmp_path, function, markers, error,
                                                   message):
    path = tmp_path / "host"
    path.write_text("a\n<div>{\n")
    with pytest.raises(error, match=message):
        getattr(installer, function)(str(path), markers)
    assert path.read_text() == "a\n<div>{\n"


@pytest.mark.parametrize("function", [HTML, JS])
def test_missing_file_raises(installer, tmp_path, function):
    with pytest.raises(FileNotFoundError):
        getattr(installer, function)(str(tmp_path / "absent"), ["m"])
    assert list(tmp_path.iterdir()) == []


def test_full_install_removed_with_single_markers(installer, tmp_path):
    ui = fresh_ui(tmp_path / "ui")
    original_html = (ui / "index.html").read_text()
    original_js = (ui / "scripts.js").read_text()
    assert run_install(ui).returncode == 0
    installed_html = (ui / "index.html").read_text()
    installed_js = (ui / "scripts.js").read_text()

    installer.delete_blocks_from_html_file(str(ui / "index.html"), ["Tollgrave-progs-container"])
    closing = " " * 36 + "</div>\n"
    first_line = CODE2.split("\n", 1)[0]
    # Lines 2 to 6 of the container text and the second copy of its closing line go.
    assert (ui / "index.html").read_text() == installed_html.replace(
        CODE2 + closing, first_line + "\n", 1)

    installer.delete_blocks_from_js_file(str(ui / "scripts.js"), ["toggleTollgraveOptions"])
    # The call goes alone; the function goes through the second copies of its
    # closing lines; the empty line before it stays.
    without_call = installed_js.replace("toggleTollgraveOptions();\n", "", 1)
    assert (ui / "scripts.js").read_text() == without_call.replace(CODE4 + JS_CLOSERS, "\n", 1)
    # What is left of the install: the option, a line of spaces, an empty line.
    assert (ui / "index.html").read_text() == expected_html(original_html, container=False).replace(
        A2 + "\n" + closing, A2 + "\n" + closing + first_line + "\n", 1)
    assert (ui / "scripts.js").read_text() == original_js.replace(
        A4 + "\n" + JS_CLOSERS, A4 + "\n" + JS_CLOSERS + "\n", 1)


@pytest.mark.parametrize("function", [HTML, JS])
def test_block_removal_from_a_read_only_file_raises_and_changes_nothing(installer, read_only_file, function):
    with unprivileged(), pytest.raises(PermissionError) as raised:
        getattr(installer, function)(read_only_file, ["X"])
    assert str(raised.value) == denied(read_only_file)
    with open(read_only_file, "rb") as f:
        assert f.read() == READ_ONLY_CONTENT
    assert os.listdir(os.path.dirname(read_only_file)) == ["host.txt"]
