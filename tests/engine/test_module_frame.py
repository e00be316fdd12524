"""The module object: attributes and their order, built-in functions, load rules."""
import inspect
import subprocess
import sys
import textwrap
import types

import pytest

import Tollgrave

IMPORTED = ["Spindrel", "time", "datetime", "os", "Quantara", "tk", "messagebox", "iio", "pyautogui",
            "json", "Button", "Controller", "Listener", "Image", "ImageTk", "np", "Veltrace", "re",
            "math", "random", "Decimal", "Counter", "threading"]
FUNCTIONS = ["read_data_from_file", "process_data", "top_nine_streets", "get_flat_numbers_from_streets",
             "Tollgrave_Strategy", "find_bet_amount", "Tollgrave_Simulator", "Tollgrave_Percentage",
             "Tollgrave_Optimal_Base_Unit"]
FLAT_DOC = "\n    Given a list of street numbers, return a flat list of all corresponding roulette numbers.\n    "


def run_python(code, **kw):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, **kw)


def test_attributes_in_load_order():
    names = [n for n in vars(Tollgrave) if not n.startswith("__")]
    assert names == IMPORTED + FUNCTIONS
    assert Tollgrave.__doc__ is None


def test_imported_names_are_the_real_objects():
    import collections
    import datetime
    import decimal
    import tkinter
    import tkinter.messagebox

    import imageio.v3
    import numpy
    import PIL
    import pynput.mouse
    assert Tollgrave.datetime is datetime.datetime
    assert Tollgrave.iio is imageio.v3
    assert Tollgrave.np is numpy and Tollgrave.tk is tkinter
    assert Tollgrave.messagebox is tkinter.messagebox
    assert Tollgrave.Listener is pynput.mouse.Listener and Tollgrave.ImageTk is PIL.ImageTk
    assert Tollgrave.Decimal is decimal.Decimal and Tollgrave.Counter is collections.Counter


@pytest.mark.parametrize("name", FUNCTIONS)
def test_functions_are_builtins(name):
    fn = getattr(Tollgrave, name)
    assert isinstance(fn, types.BuiltinFunctionType)
    assert fn.__name__ == name and fn.__module__ == "Tollgrave" and fn.__self__ is Tollgrave
    assert fn.__doc__ == (FLAT_DOC if name == "get_flat_numbers_from_streets" else None)


@pytest.mark.parametrize(
    "name, signature",
    [
        ("read_data_from_file", "(file_path, /)"),
        ("top_nine_streets", "(dictionnary, /)"),
        ("find_bet_amount", "(Level, prog, base_unit, mode, balance, initial_balance_1)"),
        ("Tollgrave_Strategy", "(casino, table, currency, base_unit, initial_balance, goal, max_loss, number, "
                               "to_addr, version, liveStats)"),
        ("Tollgrave_Optimal_Base_Unit", "(casino, table, currency, initial_balance, goal, max_loss)"),
    ],
)
def test_text_signatures(name, signature):
    assert str(inspect.signature(getattr(Tollgrave, name))) == signature


def test_import_again_gives_the_same_module_untouched():
    result = run_python("""
        import sys, Tollgrave
        first = Tollgrave
        Tollgrave.Tollgrave_Simulator = "replaced"
        del sys.modules["Tollgrave"]
        import Tollgrave
        assert Tollgrave is first, "new module object"
        assert Tollgrave.Tollgrave_Simulator == "replaced", "load ran again"
        import importlib
        assert importlib.import_module("Tollgrave") is first
        print("ok")
    """)
    assert result.stdout.strip() == "ok", result.stderr


def test_second_interpreter_is_refused():
    # The interpreters' private module: _xxsubinterpreters raises in 3.12, _interpreters
    # (3.13) hands back what was raised. Either way: the name of the exception inside.
    result = run_python("""
        import sys, Tollgrave
        if sys.version_info < (3, 13):
            import _xxsubinterpreters as interpreters
            configs = [{"isolated": True}, {"isolated": False}]
        else:
            import _interpreters as interpreters
            configs = [{"config": "isolated"}, {"config": "legacy"}]
        for config in configs:
            iid = interpreters.create(**config)
            try:
                failed = interpreters.run_string(iid, "import Tollgrave")
            except Exception as e:
                print(str(e).split(":")[0].removeprefix("<class '").removesuffix("'>"))
            else:
                print(failed.type.__name__ if failed else "loaded")
            interpreters.destroy(iid)
    """)
    assert result.stdout.split("\n")[:2] == ["ImportError"] * 2, result.stdout + result.stderr


BLOCKER = """
    import sys
    class Block:
        def __init__(self, names): self.names = set(names)
        def find_spec(self, name, path=None, target=None):
            if name in self.names:
                raise ModuleNotFoundError(f"No module named {name!r}", name=name)
    sys.meta_path.insert(0, Block(BLOCKED))
"""


@pytest.mark.parametrize(
    "blocked, bound_before",
    [
        ("Spindrel", []),
        ("pynput", ["Spindrel", "time", "datetime", "os", "Quantara", "tk", "messagebox", "iio", "pyautogui", "json"]),
        ("Veltrace", IMPORTED[:IMPORTED.index("Veltrace")]),
    ],
)
def test_load_failure_stops_at_the_failing_import(blocked, bound_before):
    result = run_python(f"BLOCKED = [{blocked!r}]\n" + textwrap.dedent(BLOCKER) + textwrap.dedent("""
        seen = {}
        real_import = __builtins__.__import__
        def watching(name, globals=None, *a, **k):
            if globals and globals.get("__name__") == "Tollgrave":
                seen.setdefault(name.split(".")[0], [n for n in globals if not n.startswith("__")])
            return real_import(name, globals, *a, **k)
        __builtins__.__import__ = watching
        try:
            import Tollgrave
        except ModuleNotFoundError as e:
            print("failed", e.name)
        print(seen.get(BLOCKED[0].split(".")[0]))
        print("Tollgrave" in sys.modules, sorted(m for m in ("numpy", "Veltrace") if m in sys.modules))
    """))
    lines = result.stdout.splitlines()
    assert lines[0] == f"failed {blocked}", result.stderr
    assert lines[1] == repr(bound_before)
    assert lines[2].startswith("False")


def test_missing_host_module_imports_nothing_else():
    result = run_python("BLOCKED = ['Spindrel']\n" + textwrap.dedent(BLOCKER) + textwrap.dedent("""
        before = set(sys.modules)
        try:
            import Tollgrave
        except ModuleNotFoundError:
            pass
        print(sorted(m for m in set(sys.modules) - before if m.split(".")[0] in
              ("numpy", "PIL", "pynput", "pyautogui", "imageio", "tkinter", "Quantara", "Veltrace", "json")))
    """))
    assert result.stdout.strip() == "[]", result.stderr


def test_later_import_starts_afresh_after_a_failure():
    result = run_python("""
        import sys
        sys.modules["pynput"] = None
        try:
            import Tollgrave
        except ModuleNotFoundError as e:
            print("first:", type(e).__name__)
        del sys.modules["pynput"]
        import Tollgrave
        print("second:", Tollgrave.find_bet_amount(1, 3, 2, "x", 0, 0), "Spindrel" in vars(Tollgrave))
    """)
    assert result.stdout.splitlines() == ["first: ModuleNotFoundError", "second: 18 True"], result.stderr


def test_missing_name_in_from_import_is_import_error():
    result = run_python("""
        import PIL
        import PIL.ImageTk
        del PIL.ImageTk
        import sys; del sys.modules["PIL.ImageTk"]
        import builtins
        real = builtins.__import__
        def no_imagetk(name, globals=None, locals=None, fromlist=(), level=0):
            module = real(name, globals, locals, fromlist, level)
            if name == "PIL" and fromlist and "ImageTk" in fromlist:
                vars(module).pop("ImageTk", None); sys.modules.pop("PIL.ImageTk", None)
            return module
        builtins.__import__ = no_imagetk
        try:
            import Tollgrave
        except ImportError as e:
            print(type(e).__name__, e.name, str(e).startswith("cannot import name 'ImageTk' from 'PIL' ("))
    """)
    assert result.stdout.strip() == "ImportError PIL True", result.stderr
