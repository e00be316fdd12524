"""The reference host's modules import one another without a circle: the command line sits on top
and nothing it builds on imports it back, not even lazily inside a function."""
import ast
from pathlib import Path

import refhost

HOST = Path(refhost.__file__).resolve().parent.parent


def host_modules(root):
    """{module name: source path} of refhost and the top-level host modules beside it."""
    found = {}
    for path in sorted(root.glob("*.py")) + sorted((root / "refhost").rglob("*.py")):
        parts = list(path.relative_to(root).with_suffix("").parts)
        if parts[-1] == "__init__":
            parts.pop()
        found[".".join(parts)] = path
    return found


def import_graph(root):
    """{module: set of host modules it imports}, every import statement counted, wherever it is."""
    modules = host_modules(root)
    graph = {name: set() for name in modules}
    for name, path in modules.items():
        package = name if path.name == "__init__.py" else name.rpartition(".")[0]
        for node in ast.walk(ast.parse(path.read_text(), str(path))):
            if isinstance(node, ast.Import):
                targets = [alias.name for alias in node.names]
            elif isinstance(node, ast.ImportFrom):
                base = node.module or ""
                if node.level:
                    anchor = package.split(".")[:len(package.split(".")) - node.level + 1]
                    base = ".".join(anchor + ([base] if base else []))
                # from X import y: the module X.y when there is one, else X itself
                targets = [f"{base}.{alias.name}" if f"{base}.{alias.name}" in modules else base
                           for alias in node.names]
            else:
                continue
            for target in targets:
                # importing a.b.c runs a and a.b first
                parts = target.split(".")
                for n in range(1, len(parts) + 1):
                    prefix = ".".join(parts[:n])
                    if prefix in modules and prefix != name:
                        graph[name].add(prefix)
    return graph


def find_cycle(graph):
    """One import circle as a list of modules (first == last), or None."""
    state = {}

    def visit(node, trail):
        state[node] = "open"
        trail.append(node)
        for nxt in sorted(graph[node]):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, trail)
                if found:
                    return found
        trail.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def test_the_host_modules_import_one_another_without_a_circle():
    graph = import_graph(HOST)
    # the graph is read for real: the command line reaches the jobs, the jobs the table
    assert {"refhost.jobs.play", "refhost.job"} <= graph["refhost.cli"]
    assert "refhost.table.host" in graph["Spindrel"]
    cycle = find_cycle(graph)
    assert cycle is None, "import circle: " + " -> ".join(cycle)


def test_a_lazy_import_back_up_is_a_circle(tmp_path):
    (tmp_path / "refhost").mkdir()
    (tmp_path / "refhost" / "__init__.py").write_text("")
    (tmp_path / "refhost" / "cli.py").write_text("def run():\n    from . import play\n")
    (tmp_path / "refhost" / "play.py").write_text("from .cli import run\n")
    (tmp_path / "Spindrel.py").write_text("from refhost import play as _play\n")
    cycle = find_cycle(import_graph(tmp_path))
    assert cycle[0] == cycle[-1] and set(cycle) == {"refhost.cli", "refhost.play"}


def test_every_door_reads_a_plan_by_the_one_rule_at_the_bottom():
    graph = import_graph(HOST)
    doors = ("refhost.cli", "refhost.web.settings_document", "refhost.web.plan_advice",
             "refhost.web.session_args")
    assert all("refhost.plan_rule" in graph[door] for door in doors)
    # It builds on the table's money and chips only: no job, web or command line above it.
    assert {m for m in graph["refhost.plan_rule"] if m != "refhost"} <= \
        {"refhost.table", "refhost.table.chips", "refhost.table.money"}
