"""How the job writes to the terminal: section rules, aligned label lines, short paths."""
import os
from pathlib import Path

WIDTH = 72


def section(title, detail=""):
    text = f"== {title} " + (f"({detail}) " if detail else "")
    print()
    print(text + "=" * max(3, WIDTH - len(text)))


def field(label, text, width=14):
    print(f"  {label:<{width}}{text}")


def short(path):
    """A path relative to the working folder when it lies inside it."""
    path = Path(path)
    try:
        rel = os.path.relpath(path)
    except ValueError:
        return str(path)
    return rel if not rel.startswith("..") else str(path)


def money(amount):
    try:
        return f"{float(amount):,.2f}"
    except (TypeError, ValueError):
        return str(amount)
