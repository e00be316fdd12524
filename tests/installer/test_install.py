"""The install run at import, on fresh copies of the host UI: the exact
result, running once per process, the repeated-run guard, and the failures
that leave the other edits or the original files in place."""
import resource
import shutil
import signal

import pytest

from installer_testing import (A1, A2, A3, A4, CODE1, CODE2, assert_valid_js,
                               assert_well_formed_html, expected_html, expected_js, fresh_ui,
                               run_install)

NOT_FOUND = "Target line '{}' not found in file. Code not added.\n"


def already_installed(path):
    return f"Tollgrave is already installed in {path}; its entries there are not added again.\n"


@pytest.fixture
def ui(tmp_path):
    return fresh_ui(tmp_path / "ui")


def snapshot(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


def test_fresh_install_gives_the_expected_files(ui):
    before = snapshot(ui)
    done = run_install(ui, after="print(m.base_path, m.file_path_html, m.file_path_js)")
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"{ui} {ui / 'index.html'} {ui / 'scripts.js'}\n"
    after = snapshot(ui)
    assert after["index.html"] == expected_html(before["index.html"].decode()).encode()
    assert after["scripts.js"] == expected_js(before["scripts.js"].decode()).encode()
    assert after["styles.css"] == before["styles.css"]
    assert after.keys() == before.keys()
    assert_well_formed_html(after["index.html"].decode())
    assert_valid_js(ui / "scripts.js")


def test_second_import_in_one_process_edits_nothing(ui):
    expected = {"index.html": expected_html((ui / "index.html").read_text()),
                "scripts.js": expected_js((ui / "scripts.js").read_text())}
    done = run_install(ui, after="\n".join([
        "import importlib",
        "del sys.modules['Add_strategy_Tollgrave']",
        "import Add_strategy_Tollgrave as again",
        "print(again is m, importlib.reload(m) is m)",
    ]))
    assert done.returncode == 0, done.stderr
    assert done.stdout == "True True\n"
    for name, text in expected.items():
        assert (ui / name).read_text() == text


def test_second_process_on_kept_files_changes_nothing(ui):
    assert run_install(ui).returncode == 0
    installed = snapshot(ui)
    again = run_install(ui)
    assert again.returncode == 0, again.stderr
    assert again.stdout == (already_installed(ui / "index.html")
                            + already_installed(ui / "scripts.js"))
    assert snapshot(ui) == installed


def test_second_process_completes_a_partly_removed_install(ui):
    assert run_install(ui, after="m.delete_blocks_from_html_file(m.file_path_html, "
                                 "['Tollgrave-progs-container'])").returncode == 0
    left = (ui / "index.html").read_text()
    js = (ui / "scripts.js").read_text()
    again = run_install(ui)
    assert again.stdout == (already_installed(ui / "index.html")
                            + already_installed(ui / "scripts.js"))
    assert (ui / "index.html").read_text() == expected_html(left, option=False)
    assert (ui / "index.html").read_text().count(CODE2) == 1
    assert (ui / "scripts.js").read_text() == js


# A host file that holds one of the entries already, in its own spacing, gets every other entry
# exactly as a fresh install gives it, and that one is left alone; a near miss is no entry.
SELECT_END = " " * 40 + "</select>\n"
EXTRAS = " " * 36 + '<div id="Quenby-options-container" class="hidden">\n'

# (file, host line the text goes before, or None for the end of the file, text, entries skipped)
HOST_ENTRY_CASES = [
    pytest.param("index.html", SELECT_END, '\t\t<option value="Tollgrave">Tollgrave</option>\n', {"option"},
                 id="option-shipped-by-the-host"),
    pytest.param("index.html", SELECT_END, "<OPTION selected VALUE = 'Tollgrave'>Tollgrave</OPTION>\n", {"option"},
                 id="option-other-quotes-and-case"),
    pytest.param("index.html", SELECT_END, '<option value="Tollgrave_old">Old</option>\n', set(),
                 id="option-of-another-value"),
    pytest.param("index.html", EXTRAS, '<input value="Tollgrave">\n', set(), id="value-not-on-an-option"),
    pytest.param("index.html", EXTRAS, "<div class=hidden id=Tollgrave-progs-container></div>\n", {"container"},
                 id="container-with-bare-id"),
    pytest.param("index.html", EXTRAS, '<div id="Tollgrave-progs-container-old"></div>\n', set(),
                 id="container-of-another-id"),
    pytest.param("scripts.js", None, "    toggleTollgraveOptions ( ) ; // shown on change\n", {"call"},
                 id="call-spaced-otherwise"),
    pytest.param("scripts.js", None, "if (ready) toggleTollgraveOptions();\n", set(),
                 id="call-not-a-line-of-its-own"),
    pytest.param("scripts.js", None, "function  toggleTollgraveOptions () {}\n", {"function"},
                 id="function-spaced-otherwise"),
    pytest.param("scripts.js", None, "function toggleTollgraveOptionsLegacy() {}\n", set(),
                 id="function-of-another-name"),
]
HTML_ENTRIES, JS_ENTRIES = ("option", "container"), ("call", "function")


@pytest.mark.parametrize("name, before, text, skipped", HOST_ENTRY_CASES)
def test_an_entry_the_host_holds_is_left_alone(ui, name, before, text, skipped):
    path = ui / name
    original = path.read_text()
    assert before is None or before in original
    path.write_text(original + text if before is None else original.replace(before, text + before, 1))
    html, js = (ui / "index.html").read_text(), (ui / "scripts.js").read_text()
    done = run_install(ui)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "".join(already_installed(ui / f) for f, entries in
                                  [("index.html", HTML_ENTRIES), ("scripts.js", JS_ENTRIES)]
                                  if skipped & set(entries))
    assert (ui / "index.html").read_text() == expected_html(html, **{e: e not in skipped for e in HTML_ENTRIES})
    assert (ui / "scripts.js").read_text() == expected_js(js, **{e: e not in skipped for e in JS_ENTRIES})


# (file, text of the first install, the same entry as the user or a host update re-spaced it)
RESPACED_CASES = [
    pytest.param("index.html", " " * 44 + '<option value="Tollgrave">Tollgrave</option>',
                 '\t<option value="Tollgrave" >Tollgrave</option>', id="option"),
    pytest.param("index.html", " " * 36 + '<div id="Tollgrave-progs-container" class="hidden">',
                 '  <div class="hidden"  id="Tollgrave-progs-container">', id="container"),
    pytest.param("scripts.js", "\ntoggleTollgraveOptions();\n", "\n    toggleTollgraveOptions();\n", id="call"),
    pytest.param("scripts.js", "function toggleTollgraveOptions() {", "function toggleTollgraveOptions()\n{",
                 id="function"),
]


@pytest.mark.parametrize("name, installed, respaced", RESPACED_CASES)
def test_a_respaced_entry_is_not_added_again(ui, name, installed, respaced):
    assert run_install(ui).returncode == 0
    path = ui / name
    text = path.read_text()
    assert text.count(installed) == 1
    path.write_text(text.replace(installed, respaced))
    kept = snapshot(ui)
    again = run_install(ui)
    assert again.returncode == 0, again.stderr
    assert again.stdout == already_installed(ui / "index.html") + already_installed(ui / "scripts.js")
    assert snapshot(ui) == kept


OPTION_LINE = A1 + "\n"
COMMENTED = A1 + "<!-- kept -->\n"

# (file, host text replaced, replacement, printed, edits expected in index.html, in scripts.js)
ANCHOR_CASES = [
    pytest.param("index.html", OPTION_LINE, A1.rstrip() + "\n", NOT_FOUND.format(A1),
                 {"option": False}, {}, id="option-without-trailing-space"),
    pytest.param("index.html", A2, A2[1:], NOT_FOUND.format(A2), {"container": False}, {},
                 id="pellucid-input-less-indented"),
    pytest.param("scripts.js", A3 + "\n", "", NOT_FOUND.format(A3), {}, {"call": False},
                 id="no-quenby-call"),
    pytest.param("scripts.js", A4, 'pellucidInput.value = null;', NOT_FOUND.format(A4), {},
                 {"function": False}, id="no-pellucid-reset"),
]


@pytest.mark.parametrize("name, old, new, printed, html_edits, js_edits", ANCHOR_CASES)
def test_missing_anchor_skips_only_its_edit(ui, name, old, new, printed, html_edits, js_edits):
    text = (ui / name).read_text()
    assert old in text
    (ui / name).write_text(text.replace(old, new, 1))
    html, js = (ui / "index.html").read_text(), (ui / "scripts.js").read_text()
    done = run_install(ui)
    assert done.returncode == 0, done.stderr
    assert done.stdout == printed
    assert (ui / "index.html").read_text() == expected_html(html, **html_edits)
    assert (ui / "scripts.js").read_text() == expected_js(js, **js_edits)


def test_anchor_with_text_after_its_space_matches(ui):
    page = ui / "index.html"
    page.write_text(page.read_text().replace(OPTION_LINE, COMMENTED, 1))
    original = page.read_text()
    assert run_install(ui).stdout == ""
    with_option = original.replace(COMMENTED, COMMENTED[:-1] + CODE1, 1)
    assert page.read_text() == expected_html(with_option, option=False)


@pytest.mark.parametrize("missing, other", [("index.html", "scripts.js"),
                                            ("scripts.js", "index.html")])
def test_missing_file_is_reported_and_the_other_installed(ui, missing, other):
    (ui / missing).unlink()
    original = (ui / other).read_text()
    done = run_install(ui)
    assert done.returncode == 0, done.stderr
    error = f"An error occurred: [Errno 2] No such file or directory: '{ui / missing}'\n"
    assert done.stdout == error * 2
    expected = expected_html if other == "index.html" else expected_js
    assert (ui / other).read_text() == expected(original)
    assert not (ui / missing).exists()


def limit_file_size():
    # Writes beyond 1 KiB fail with EFBIG instead of killing the process.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))


def test_failed_writes_leave_the_host_files_intact(ui):
    before = snapshot(ui)
    assert all(len(content) > 1024 for content in before.values())
    done = run_install(ui, preexec_fn=limit_file_size)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "An error occurred: [Errno 27] File too large\n" * 4
    assert snapshot(ui) == before


def test_error_before_the_edits_fails_the_import_and_a_retry_installs(ui):
    before = snapshot(ui)
    done = run_install(ui, before="\n".join([
        "sys._MEIPASS = 5",
        "try:",
        "    import Add_strategy_Tollgrave",
        "except TypeError as exc:",
        "    print('TypeError', 'Add_strategy_Tollgrave' in sys.modules)",
        f"sys._MEIPASS = {str(ui)!r}",
    ]))
    assert done.returncode == 0, done.stderr
    assert done.stdout == "TypeError False\n"
    assert (ui / "index.html").read_text() == expected_html(before["index.html"].decode())


def test_without_meipass_the_modules_own_folder_is_used(ui, installer, tmp_path):
    folder = tmp_path / "packed"
    shutil.copytree(ui, folder)
    shutil.copy(installer.__file__, folder)
    before = snapshot(folder)
    done = run_install(folder, before=f"del sys._MEIPASS\nsys.path.insert(0, {str(folder)!r})",
                       after="print(m.base_path)")
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"{folder}\n"
    assert (folder / "index.html").read_text() == expected_html(before["index.html"].decode())
    assert (folder / "scripts.js").read_text() == expected_js(before["scripts.js"].decode())
