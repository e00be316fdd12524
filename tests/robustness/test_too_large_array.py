"""An allocation of more elements than a size_t can count is a std::bad_alloc (MemoryError at a
module's boundary) also with the allocator call that libstdc++ 11 and newer make redirected to
the modules' own copy, which keeps the wheel loadable on older systems."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]


def test_too_large_an_array_is_bad_alloc_through_the_modules_copy(tmp_path):
    compiler = os.environ.get("CXX") or shutil.which("g++") or shutil.which("c++")
    if not compiler:
        pytest.skip("no C++ compiler")
    program = tmp_path / "too_large_array"
    # Linked as CMakeLists.txt links the modules.
    subprocess.run([compiler, "-std=c++20", "-O1", "-Wl,--wrap=_ZSt28__throw_bad_array_new_lengthv",
                    str(HERE / "too_large_array.cpp"), str(ROOT / "common" / "throw_bad_array_new_length.cpp"),
                    "-o", str(program)], check=True, capture_output=True)
    done = subprocess.run([str(program)], capture_output=True, text=True, timeout=30)
    assert (done.returncode, done.stdout) == (0, "bad_array_new_length\n"), done.stderr
    if shutil.which("nm"):
        # The call went to the copy: the program needs no newer libstdc++ symbol for it.
        symbols = subprocess.run(["nm", "-D", str(program)], capture_output=True, text=True).stdout
        assert "_ZSt28__throw_bad_array_new_lengthv" not in symbols
