"""The PyInstaller hooks name what the modules import from C++: every module the body's import
table reaches, as recorded while the module loads in a fresh process, and nothing else but the
back-ends pynput picks by platform."""
import ast
import json
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

HOOKS = Path(__file__).resolve().parents[2] / "pyinstaller_hooks"

# Records each import the module's own code makes (its globals are the module's), and the
# modules that a from-import's names turn out to be.
RECORD = """
import builtins, json, sys
seen = []
real_import = builtins.__import__

def recording(name, globals=None, locals=None, fromlist=(), level=0):
    module = real_import(name, globals, locals, fromlist, level)
    if globals is not None and globals.get("__name__") == {module!r}:
        seen.append(name)
        for attribute in fromlist or ():
            if f"{{name}}.{{attribute}}" in sys.modules:
                seen.append(f"{{name}}.{{attribute}}")
    return module

builtins.__import__ = recording
sys._MEIPASS = "."  # the installer installs into the (empty) working folder, not beside itself
import {module}
builtins.__import__ = real_import
print(json.dumps(seen))
"""


def hidden_imports(hook):
    tree = ast.parse((HOOKS / hook).read_text())
    (value,) = [node.value for node in tree.body if isinstance(node, ast.Assign)
                and node.targets[0].id == "hiddenimports"]
    return ast.literal_eval(value)


@pytest.mark.parametrize("module, hook, extra", [
    ("Tollgrave", "hook-Tollgrave.py", {f"pynput.{kind}._{platform}" for kind in ("keyboard", "mouse")
                                        for platform in ("xorg", "darwin", "win32")}),
    # The installer imports tempfile itself, when it rewrites a file, not in its import table.
    ("Add_strategy_Tollgrave", "hook-Add_strategy_Tollgrave.py", {"tempfile"}),
])
def test_the_hook_names_the_import_table(module, hook, extra, tmp_path):
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(RECORD.format(module=module))],
                          cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    recorded = json.loads(done.stdout.splitlines()[-1])
    listed = hidden_imports(hook)
    assert [name for name in listed if name not in extra] == list(dict.fromkeys(recorded))
