"""Imports after removal from sys.modules hand back the loaded module and leave no memory behind."""
import subprocess
import sys
import textwrap

import pytest


@pytest.mark.parametrize("module", ["Tollgrave", "Add_strategy_Tollgrave"])
def test_imports_again_leave_no_memory_behind(module, tmp_path):
    code = textwrap.dedent(f"""
        import gc, sys, tracemalloc
        sys._MEIPASS = {str(tmp_path)!r}  # the installer's host files: none here
        import {module}

        def again(times):
            for _ in range(times):
                del sys.modules["{module}"]
                import {module}

        again(50)
        gc.collect()
        tracemalloc.start()
        before = sum(s.count for s in tracemalloc.take_snapshot().statistics("filename"))
        again(4000)
        gc.collect()
        after = sum(s.count for s in tracemalloc.take_snapshot().statistics("filename"))
        print(after - before)
    """)
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    # One stranded block per import would be 4000; the loader's caches hold a few hundred, once.
    assert int(result.stdout.strip().splitlines()[-1]) < 2000
