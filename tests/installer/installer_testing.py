"""Helpers of the installer's tests.

Installing the strategy into a host folder: importing the module performs the
install on `index.html` and `scripts.js` of the folder that `sys._MEIPASS`
names (or of the module's own folder when it is unset), so for a copy of the
host UI:

    cp -r host/ui /some/run/folder
    python -c "import sys; sys._MEIPASS = '/some/run/folder'; import Add_strategy_Tollgrave"

`run_install` below does exactly that in a fresh interpreter.
"""
import contextlib
import html.parser
import os
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HOST_UI = ROOT / "host" / "ui"
NODE = "/usr/bin/node"


def _lines(*rows):
    """A text from (leading spaces, text) rows, each row ending with one LF."""
    return "".join(" " * spaces + text + "\n" for spaces, text in rows)


# The four texts, row by row as the installer's tables give them.
CODE1 = _lines((0, ""), (44, '<option value="Tollgrave">Tollgrave</option>'))
CODE2 = _lines(
    (25, ""),
    (36, '<div id="Tollgrave-progs-container" class="hidden">'),
    (40, '<div class="input-row">'),
    (42, '<input type="text" id="Tollgrave_progs_input" name="Tollgrave_progs" '
         'placeholder="Enter progressions (e.g. 2,4,6)">'),
    (40, "</div>"),
    (36, ""),
)
CODE3 = _lines((0, ""), (0, "toggleTollgraveOptions();"))
CODE4 = _lines(
    (0, ""),
    (0, "function toggleTollgraveOptions() {"),
    (4, "var strategyDropdown = document.getElementById('option_menu_strategy');"),
    (4, "var TollgraveProgContainer = document.getElementById('Tollgrave-progs-container');"),
    (4, ""),
    (4, "// Listen for changes to the strategy dropdown."),
    (4, "strategyDropdown.addEventListener('change', function () {"),
    (8, "if (strategyDropdown.value === 'Tollgrave') {"),
    (12, "TollgraveProgContainer.classList.remove('hidden');"),
    (12, ""),
    (8, "} else {"),
    (12, "TollgraveProgContainer.classList.add('hidden');"),
)

A1 = '<option value="Brasswell">Brasswell</option> '
A2 = " " * 40 + ('<input type="number" id="pellucid_center_input" name="pellucid_center" '
                 'placeholder="Your lucky number" min="1" max="36">')
A3 = "toggleQuenbyOptions();"
A4 = 'pellucidInput.value = "";'


def _splice_after(text, anchor, following, inserted):
    """The text with `inserted` after the line holding `anchor` and its
    `following` lines, which then appear a second time."""
    head = anchor + "\n" + following
    assert head in text, f"host file lacks {head!r}"
    return text.replace(head, head + inserted + following, 1)


def expected_html(original, *, option=True, container=True):
    """index.html after the install: the option after the A1 line, and after the
    A2 line and the line L that closes its container: L, code2, L."""
    text = original
    if option:
        text = text.replace(A1 + "\n", A1 + CODE1, 1)
    if container:
        closing = " " * 36 + "</div>\n"
        text = _splice_after(text, A2, closing, CODE2)
    return text


JS_CLOSERS = " " * 8 + "}\n" + " " * 4 + "});\n" + "}\n"


def expected_js(original, *, call=True, function=True):
    """scripts.js after the install: the call after the A3 line, and after the
    A4 line and the three lines that close it: those lines, code4, those lines."""
    text = original
    if call:
        text = text.replace(A3 + "\n", A3 + CODE3, 1)
    if function:
        text = _splice_after(text, A4, JS_CLOSERS, CODE4)
    return text


def fresh_ui(folder):
    """A fresh copy of the host UI in `folder` (created)."""
    shutil.copytree(HOST_UI, folder)
    return Path(folder)


def run_install(folder, *, before="", after="", preexec_fn=None):
    """Imports the module in a new interpreter with sys._MEIPASS = folder.
    `before` and `after` are code run around the import (bound as `m`)."""
    script = "\n".join([
        "import sys",
        f"sys._MEIPASS = {str(folder)!r}",
        before,
        "import Add_strategy_Tollgrave as m",
        after,
    ])
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=60, preexec_fn=preexec_fn, env=os.environ.copy())


class _TagBalance(html.parser.HTMLParser):
    VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
            "source", "track", "wbr"}

    def __init__(self):
        super().__init__()
        self.open = []
        self.ids = []

    def handle_starttag(self, tag, attrs):
        self.ids += [value for name, value in attrs if name == "id"]
        if tag not in self.VOID:
            self.open.append((tag, self.getpos()))

    def handle_endtag(self, tag):
        assert self.open, f"</{tag}> at {self.getpos()} closes nothing"
        opened, where = self.open.pop()
        assert opened == tag, f"</{tag}> at {self.getpos()} closes <{opened}> of {where}"


def assert_well_formed_html(text):
    """Every element closed in order, and no id used twice."""
    parser = _TagBalance()
    parser.feed(text)
    parser.close()
    assert parser.open == [], f"unclosed elements: {parser.open}"
    duplicates = {i for i in parser.ids if parser.ids.count(i) > 1}
    assert not duplicates, f"ids used twice: {duplicates}"


def assert_valid_js(path):
    # Node gets no preloaded runtimes (the sanitized runs preload them for Python).
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    checked = subprocess.run([NODE, "--check", str(path)], capture_output=True, text=True,
                             timeout=60, env=env)
    assert checked.returncode == 0, checked.stderr


# A host file its user may not write: its bytes, and the failure that opening it for writing gives.
READ_ONLY_CONTENT = b"a\nX\nb\nc\nd\n"


@contextlib.contextmanager
def unprivileged():
    """Run as root, the body runs under the uid of nobody, for whom a 0444 file is read-only."""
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


def denied(path):
    return f"[Errno 13] Permission denied: {path!r}"
