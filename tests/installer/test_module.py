"""The module frame: attributes and their order, the functions' signatures,
documentation and argument errors, and loading once per process."""
import inspect
import os
import sys
import types

import pytest

from installer_testing import (CODE1, CODE2, CODE3, CODE4, expected_html, expected_js, fresh_ui,
                               run_install)

INSERTERS = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"]
REMOVERS = ["delete_blocks_from_html_file", "delete_blocks_from_js_file"]

HTML_DOC = ("\n"
            "    Removes all blocks of code in an HTML file starting with any marker in start_markers\n"
            "    until the corresponding closing tag.\n"
            "    \n"
            "    :param file_path: Path to the HTML file.\n"
            "    :param start_markers: List of start markers that signify the beginning of a block"
            " to remove.\n"
            "    ")
JS_DOC = ("\n"
          "    Removes all blocks of code in a file starting with any marker in start_markers until"
          " the next closing brace.\n"
          "    \n"
          "    :param file_path: Path to the JavaScript file.\n"
          "    :param start_markers: List of start markers that signify the beginning of a block"
          " to remove.\n"
          "    ")


def test_attributes_in_the_order_the_body_makes_them(installer):
    names = [name for name in vars(installer) if not name.startswith("__")]
    assert names == ["os", "sys", *INSERTERS, *REMOVERS, "code1", "code2", "code3", "code4",
                     "base_path", "file_path_html", "file_path_js"]
    assert installer.os is os and installer.sys is sys
    assert installer.__doc__ is None
    assert (installer.code1, installer.code2, installer.code3, installer.code4) == (
        CODE1, CODE2, CODE3, CODE4)
    assert installer.file_path_html == os.path.join(installer.base_path, "index.html")
    assert installer.file_path_js == os.path.join(installer.base_path, "scripts.js")


@pytest.mark.parametrize("name, params, doc", [
    *[(name, ["file_path", "code_to_add", "target_line"], None) for name in INSERTERS],
    ("delete_blocks_from_html_file", ["file_path", "start_markers"], HTML_DOC),
    ("delete_blocks_from_js_file", ["file_path", "start_markers"], JS_DOC),
])
def test_functions_are_builtins_of_the_module(installer, name, params, doc):
    function = getattr(installer, name)
    assert isinstance(function, types.BuiltinFunctionType)
    assert function.__self__ is installer and function.__module__ == "Add_strategy_Tollgrave"
    assert function.__doc__ == doc
    parameters = inspect.signature(function).parameters.values()
    assert [p.name for p in parameters] == params
    assert {p.kind for p in parameters} == {inspect.Parameter.POSITIONAL_OR_KEYWORD}


@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "{f}() missing required argument 'file_path' (pos 1)"),
    (("p", "c"), {}, "{f}() missing required argument 'target_line' (pos 3)"),
    (("p",), {"target_line": "t"}, "{f}() missing required argument 'code_to_add' (pos 2)"),
    (("p", "c", "t", "x"), {}, "{f}() takes at most 3 arguments (4 given)"),
    (("p", "c", "t"), {"file_path": "p"}, "{f}() takes at most 3 arguments (4 given)"),
    (("p", "c"), {"code_to_add": "c"}, "{f}() missing required argument 'target_line' (pos 3)"),
    (("p", "c"), {"target": "t"}, "{f}() missing required argument 'target_line' (pos 3)"),
])
@pytest.mark.parametrize("name", INSERTERS)
def test_argument_errors_raise_before_any_work(installer, tmp_path, capsys, name, args, kwargs,
                                               message):
    path = tmp_path / "host"
    path.write_text("p\nc\nt\n")
    args = tuple(str(path) if a == "p" else a for a in args)
    kwargs = {k: str(path) if v == "p" else v for k, v in kwargs.items()}
    with pytest.raises(TypeError) as raised:
        getattr(installer, name)(*args, **kwargs)
    assert str(raised.value) == message.format(f=name)
    assert capsys.readouterr().out == ""
    assert path.read_text() == "p\nc\nt\n"


@pytest.mark.parametrize("name", REMOVERS)
def test_remover_argument_errors(installer, name):
    with pytest.raises(TypeError, match=rf"^{name}\(\) missing required argument 'start_markers' "
                                        r"\(pos 2\)$"):
        getattr(installer, name)("x")
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes at most 2 arguments \(3 given\)$"):
        getattr(installer, name)("x", [], markers=[])


def test_reimport_in_process_returns_the_same_module(installer):
    del sys.modules["Add_strategy_Tollgrave"]
    try:
        import Add_strategy_Tollgrave as again
    finally:
        sys.modules["Add_strategy_Tollgrave"] = installer
    assert again is installer


def test_body_for_another_module_object_raises_and_touches_nothing(tmp_path):
    ui = fresh_ui(tmp_path / "ui")
    html, js = (ui / "index.html").read_text(), (ui / "scripts.js").read_text()
    # Two module objects are made before either has run its body.
    done = run_install(ui, before="\n".join([
        "import importlib.util",
        "spec = importlib.util.find_spec('Add_strategy_Tollgrave')",
        "first = importlib.util.module_from_spec(spec)",
        "second = importlib.util.module_from_spec(spec)",
        "spec.loader.exec_module(first)",
        "try:",
        "    spec.loader.exec_module(second)",
        "except RuntimeError as exc:",
        "    print('RuntimeError:', exc)",
        "print(first is not second, [k for k in vars(second) if not k.startswith('__')])",
    ]), after="print(m is first)")
    assert done.returncode == 0, done.stderr
    assert done.stdout == ("RuntimeError: Add_strategy_Tollgrave has already been installed in "
                           "this process\nTrue []\nTrue\n")
    assert (ui / "index.html").read_text() == expected_html(html)
    assert (ui / "scripts.js").read_text() == expected_js(js)


def test_second_interpreter_gets_import_error(tmp_path):
    ui = fresh_ui(tmp_path / "ui")
    probe = ("try:\n    import Add_strategy_Tollgrave\nexcept ImportError as exc:\n"
             "    print('ImportError:', exc)\n")
    # The interpreters' private module: _xxsubinterpreters in 3.12, _interpreters in 3.13.
    done = run_install(ui, after="\n".join([
        "import sys",
        "if sys.version_info < (3, 13):",
        "    import _xxsubinterpreters as interpreters",
        "    legacy = {'isolated': False}",
        "else:",
        "    import _interpreters as interpreters",
        "    legacy = {'config': 'legacy'}",
        "for options in ({}, legacy):",
        "    sub = interpreters.create(**options)",
        f"    interpreters.run_string(sub, {probe!r})",
        "    interpreters.destroy(sub)",
    ]))
    assert done.returncode == 0, done.stderr
    assert done.stdout == (
        "ImportError: module Add_strategy_Tollgrave does not support loading in subinterpreters\n"
        "ImportError: Add_strategy_Tollgrave can be loaded into the main interpreter only\n")
