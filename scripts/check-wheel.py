"""What a host needs from a built wheel, and nothing grafted in: build-wheel's last check.

    check-wheel.py WHEEL cpXY

Prints what is wrong, in one line, or nothing.
"""
import re
import sys
import zipfile

MODULES = ("Tollgrave", "Add_strategy_Tollgrave", "tollgrave_odds")
HOOKS = ("__init__.py", "hook-Tollgrave.py", "hook-Add_strategy_Tollgrave.py")


def problem(path, abi):
    wheel = zipfile.ZipFile(path)
    names = wheel.namelist()
    wanted = [rf"{m}\.cpython-{abi[2:]}-[^/]*\.so" for m in MODULES]
    wanted += [rf"{m}-stubs/__init__\.pyi" for m in MODULES]
    wanted += [rf"_tollgrave_pyinstaller/{re.escape(h)}" for h in HOOKS]
    wanted += [r"[^/]*\.dist-info/licenses/LICENSE"]
    missing = [w for w in wanted if not any(re.fullmatch(w, n) for n in names)]
    if missing:
        return "the wheel lacks " + ", ".join(m.replace("\\", "") for m in missing)
    grafted = sorted({n.split("/")[0] for n in names if n.split("/")[0].endswith(".libs")})
    if grafted:
        return "auditwheel grafted external libraries into the wheel: " + ", ".join(grafted)
    info = next(n.rsplit("/", 1)[0] for n in names if n.endswith(".dist-info/METADATA"))
    metadata = wheel.read(f"{info}/METADATA").decode()
    if not re.search(r"^License-Expression: MIT$", metadata, re.M):
        return "the wheel's METADATA names no MIT licence"
    points = wheel.read(f"{info}/entry_points.txt").decode() if f"{info}/entry_points.txt" in names else ""
    if not re.search(r"^\[pyinstaller40\]\s*\nhook-dirs\s*=\s*_tollgrave_pyinstaller:get_hook_dirs",
                     points, re.M):
        return "the wheel registers no pyinstaller40 hook-dirs entry point"
    return ""


if __name__ == "__main__":
    print(problem(sys.argv[1], sys.argv[2]))
