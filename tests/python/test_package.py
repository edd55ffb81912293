"""What `pip install .` delivers: the command, the stubs and the metadata, and that type
checkers read the stubs the way the module behaves."""
import importlib.metadata
import pathlib
import subprocess
import sys

import pytest

import tabrix

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_distribution_holds_the_command_stubs_and_licence():
    dist = importlib.metadata.distribution("tabrix")
    files = {str(f) for f in dist.files}
    for path in ["tabrix_cli.py", "tabrix-stubs/__init__.pyi", "tabrix-0.1.0.dist-info/licenses/LICENSE"]:
        assert path.replace("0.1.0", dist.version) in files
    assert any(f.startswith("tabrix.") and f.endswith(".so") for f in files)
    scripts = {ep.name: ep.value for ep in dist.entry_points if ep.group == "console_scripts"}
    assert scripts == {"tabrix": "tabrix_cli:main"}
    meta = dist.metadata
    assert meta["License-Expression"] == "MIT"
    assert "Typing :: Typed" in meta.get_all("Classifier")
    assert meta["Description-Content-Type"] == "text/markdown"
    assert tabrix.__version__ == dist.version


@pytest.mark.parametrize("sheet, expected", [
    ([], "<tabrix.Sheet: 0 inputs, 0 names, 0 pins>"),
    ([("set_cells", [("A1", "1"), ("A2", "=A1")]), ("set_name", "R", "2"),
      ("pin_value", "C1", [["x"]])], "<tabrix.Sheet: 2 inputs, 1 name, 1 pin>"),
    # A deleted cell and a removed name no longer count.
    ([("set_cells", [("A1", "1"), ("A2", "2")]), ("set_cells", [("A1", "")]),
      ("set_name", "R", "2"), ("remove_name", "r")], "<tabrix.Sheet: 1 input, 0 names, 0 pins>"),
])
def test_sheet_repr_shows_its_size(sheet, expected):
    s = tabrix.Sheet()
    for method, *args in sheet:
        getattr(s, method)(*args)
    assert repr(s) == expected


def test_sheet_repr_inside_its_own_recalculation():
    # A callback may log the sheet while it recalculates: repr needs no borrow.
    s = tabrix.Sheet()
    seen = []
    s.register_function("PEEK", lambda args: seen.append(repr(s)))
    s.set_cells([("A1", "=PEEK()")])
    assert seen == ["<tabrix.Sheet: 1 input, 0 names, 0 pins>"]


def mypy(tmp_path, *args):
    # Run from an empty folder, so the stubs can only come from the installed distribution.
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path / ".mypy_cache"), *args],
        cwd=tmp_path, capture_output=True, text=True)


@pytest.mark.typecheck
def test_stubs_match_the_module(tmp_path):
    result = subprocess.run(
        [sys.executable, "-m", "mypy.stubtest", "tabrix", "--mypy-config-file", "/dev/null",
         "--allowlist", str(ROOT / "tests/python/stubtest_allowlist.txt")],
        cwd=tmp_path, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.typecheck
def test_examples_and_command_pass_strict_mypy(tmp_path):
    files = [str(p) for p in sorted((ROOT / "examples").glob("*.py"))]
    result = mypy(tmp_path, "--strict", *files, str(ROOT / "python/tabrix_cli.py"))
    assert result.returncode == 0, result.stdout


@pytest.mark.typecheck
def test_stubs_catch_misuse(tmp_path):
    # Each line misuses the module once; mypy must flag every one of them.
    lines = [
        'x: int = tabrix.evaluate("=1")',
        'tabrix.cell_id("0", 1)',
        'tabrix.Sheet().set_cells([("A1", 5)])',
        'tabrix.Sheet().set_cells_typed([("A1", {"kind": "text", "value": "x"})])',
        'tabrix.Sheet().register_type(object())',
        'class S(tabrix.Sheet): pass',
        'r: str = tabrix.extract_refs("=A1")[0]["cells"]',
    ]
    (tmp_path / "misuse.py").write_text("import tabrix\n" + "\n".join(lines) + "\n")
    result = mypy(tmp_path, "--strict", "misuse.py")
    flagged = {int(line.split(":")[1]) for line in result.stdout.splitlines() if ": error:" in line}
    assert flagged == set(range(2, len(lines) + 2)), result.stdout
