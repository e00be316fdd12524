"""Whether the host modules that `import` finds give the engine every name it calls, callable as
it calls them: `python -m refhost check-host`, and the check `play` makes before the table.

The contract is the engine's calls, by position (send_email's from_addr by keyword). A function
whose signature cannot be read (some built-ins) is taken as it is; one taking *args always fits.
"""
import importlib
import inspect
import sys
from dataclasses import dataclass

# Each name the engine uses, with the arguments it passes: (positional count, keywords).
SPINDREL = {
    "is_light": (2, ()), "mute": (2, ()), "speak_message": (0, ()), "can_I_bet": (2, ()),
    "bet_time_closed": (2, ()), "result_check": (3, ()), "max_bets": (2, ()),
    "optimize_bet_placement": (6, ()), "find_best_combination": (5, ()),
    "click_at_base_unit": (7, ()), "click_on_triple": (3, ()), "click_at_double": (4, ()),
    "format_time": (1, ()), "save_balance": (1, ()), "save_data": (1, ()),
    "send_email": (11, ("from_addr",)), "get_base_units": (3, ()),
}
QUANTARA = {"spin_wheel": (0, ())}
VELTRACE = {"LiveGraph": (4, ())}
# The methods of the chart LiveGraph makes, checked when LiveGraph is a class.
CHART = {"update_graph": (4, ()), "keep_alive": (0, ()), "run": (0, ())}
CONTRACT = {"Spindrel": SPINDREL, "Quantara": QUANTARA, "Veltrace": VELTRACE}


@dataclass(frozen=True)
class Finding:
    name: str   # as the engine names it: "Spindrel.is_light"
    what: str   # "missing", "not callable", "arguments", "not importable"
    text: str   # one line for the host maker


class HostIncomplete(Exception):
    """The host modules lack what the engine calls; the message names each finding."""

    def __init__(self, findings):
        self.findings = list(findings)
        super().__init__("the host modules cannot serve the engine: "
                         + "; ".join(f.text for f in self.findings))


def _shape(count, keywords):
    words = f"{count} argument{'s' if count != 1 else ''}"
    return words + (f" and the keyword {', '.join(keywords)}" if keywords else "")


def _fits(function, count, keywords, bound=0):
    """None when function(*count args, **keywords) binds (or cannot be told), else why not.
    `bound`: leading parameters already taken (self, for a method read off its class)."""
    try:
        signature = inspect.signature(function)
    except (TypeError, ValueError):
        return None
    try:
        signature.bind(*([None] * (count + bound)), **{k: None for k in keywords})
    except TypeError as e:
        return str(e)
    return None


def _check_callable(findings, label, value, count, keywords, bound=0):
    if not callable(value):
        findings.append(Finding(label, "not callable",
                                f"{label} is not callable (it is a {type(value).__name__})"))
        return False
    why = _fits(value, count, keywords, bound)
    if why is not None:
        findings.append(Finding(label, "arguments",
                                f"{label} cannot take the engine's {_shape(count, keywords)} "
                                f"({why})"))
        return False
    return True


def _check_chart(findings, graph):
    """The chart's methods, when LiveGraph is a class: read off the class, self not passed."""
    for method, (count, keywords) in CHART.items():
        label = f"Veltrace.LiveGraph(...).{method}"
        if not hasattr(graph, method):
            findings.append(Finding(label, "missing", f"{label} is missing"))
            continue
        static = inspect.getattr_static(graph, method)
        bound = 0 if isinstance(static, (staticmethod, classmethod)) else 1
        _check_callable(findings, label, getattr(graph, method), count, keywords, bound)


def check_modules(modules):
    """Findings for the modules given by name ({"Spindrel": module, ...}); [] for a full host."""
    findings = []
    for module_name, names in CONTRACT.items():
        module = modules[module_name]
        for name, (count, keywords) in names.items():
            label = f"{module_name}.{name}"
            if not hasattr(module, name):
                findings.append(Finding(label, "missing", f"{label} is missing"))
                continue
            value = getattr(module, name)
            if (_check_callable(findings, label, value, count, keywords)
                    and label == "Veltrace.LiveGraph" and isinstance(value, type)):
                _check_chart(findings, value)
    return findings


def import_host():
    """The three modules as `import` finds them, and findings for those that cannot load."""
    modules, findings = {}, []
    for name in CONTRACT:
        try:
            modules[name] = importlib.import_module(name)
        except Exception as e:  # noqa: BLE001 - a host module may fail to load in any way
            findings.append(Finding(name, "not importable",
                                    f"{name} cannot be imported ({type(e).__name__}: {e})"))
    return modules, findings


def check_host():
    """Findings for the host modules that `import` finds; [] when the engine has all it calls."""
    modules, findings = import_host()
    if findings:
        return findings
    return check_modules(modules)


def require_host():
    """Raises HostIncomplete, naming every finding, unless the host is complete."""
    findings = check_host()
    if findings:
        raise HostIncomplete(findings)


def _where(module):
    return getattr(module, "__file__", None) or "(built in)"


def main(argv):
    if argv and argv[0] in ("-h", "--help"):
        print("usage: python -m refhost check-host\n\n"
              "Checks the host modules Spindrel, Quantara and Veltrace that import finds (put your "
              "host's folder first on PYTHONPATH) against the engine's calls: every name there, "
              "callable, taking the arguments the engine passes. Exit status 0 when all is there, "
              "1 with one line for each finding otherwise.")
        return 0
    if argv:
        print(f"refhost: error: check-host takes no arguments: {' '.join(argv)}", file=sys.stderr)
        return 2
    modules, findings = import_host()
    if not findings:
        findings = check_modules(modules)
    for name, module in modules.items():
        print(f"  {name:<9} {_where(module)}")
    if findings:
        for finding in findings:
            print(f"check-host: {finding.text}", file=sys.stderr)
        print(f"check-host: {len(findings)} finding{'s' if len(findings) != 1 else ''}; the engine "
              "would fail where it first calls one of these", file=sys.stderr)
        return 1
    calls = sum(len(names) for names in CONTRACT.values())
    print(f"check-host: the host is complete: {calls} names, each callable with the engine's "
          "arguments")
    return 0
