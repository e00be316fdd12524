"""The Python-free core's solver timed on its own: builds bench/core_bench.cpp against core/ with
the modules' compiler flags and runs it (best of five solves per set). Prints figures; nothing is
asserted. `python3 bench/core.py`"""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CORE = ROOT / "core"


def main():
    compiler = shutil.which("g++") or shutil.which("c++")
    if not compiler:
        sys.exit("bench/core.py: no C++ compiler (g++ or c++) on PATH")
    with tempfile.TemporaryDirectory() as folder:
        program = Path(folder) / "core_bench"
        subprocess.run([compiler, "-std=c++20", "-O3", "-DNDEBUG", "-ffp-contract=off", f"-I{CORE}",
                        str(ROOT / "bench" / "core_bench.cpp"), *map(str, sorted(CORE.glob("*.cpp"))),
                        "-o", str(program)], check=True)
        print("core solver, no interpreter (best of 5): chain (base_unit, initial_balance, goal, max_loss)")
        subprocess.run([str(program)], check=True)


if __name__ == "__main__":
    main()
