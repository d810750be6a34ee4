"""The package's modules form layers: no module imports, at its top or
inside a function, a module that imports it back, directly or through
others."""
import ast
import graphlib
from pathlib import Path

import vantrel

ROOT = Path(vantrel.__file__).resolve().parent


def module_name(path: Path) -> str:
    parts = path.relative_to(ROOT.parent).with_suffix("").parts
    return ".".join(parts[:-1] if parts[-1] == "__init__" else parts)


def imported(path: Path, modules) -> set:
    """The package's modules that the file imports anywhere in its code."""
    name = module_name(path)
    package = name if path.name == "__init__.py" else name.rpartition(".")[0]
    found = set()
    for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
        if isinstance(node, ast.Import):
            found.update(alias.name for alias in node.names)
        elif isinstance(node, ast.ImportFrom):
            base = node.module or ""
            if node.level:
                anchor = package.rsplit(".", node.level - 1)[0]  # one package up per extra dot
                base = anchor + ("." + node.module if node.module else "")
            for alias in node.names:
                found.add(base + "." + alias.name if base + "." + alias.name in modules else base)
    return (found & modules) - {name}


def test_no_module_imports_one_that_imports_it_back():
    files = sorted(ROOT.rglob("*.py"))
    modules = {module_name(p) for p in files}
    graph = {module_name(p): imported(p, modules) for p in files}
    assert "vantrel.distributed" in graph["vantrel.distributed.cli"]  # the walk resolves relative imports
    try:
        tuple(graphlib.TopologicalSorter(graph).static_order())
    except graphlib.CycleError as e:
        raise AssertionError("import loop: " + " -> ".join(e.args[1])) from None
