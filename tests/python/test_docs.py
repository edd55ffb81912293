"""Every example of the user guide, the README and the docstrings runs and shows what it says.

```python blocks are doctests; the blocks of one file share their names, in order. ```console
blocks hold `$ tabrix ...` commands, each followed by what it prints.
"""
import doctest
import pathlib
import re
import shlex
import subprocess
import sys

import pytest

import tabrix
import tabrix_cli

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCS = sorted((ROOT / "docs").glob("*.md")) + [ROOT / "README.md"]
FENCE = re.compile(r"^```(python|console)\n(.*?)^```", re.M | re.S)


def blocks(path, kind):
    text = path.read_text()
    for m in FENCE.finditer(text):
        if m.group(1) == kind:
            yield text.count("\n", 0, m.start()) + 1, m.group(2)


def run_doctests(examples, globs):
    """Runs (name, text, file, line) doctests in order; each sees the names the ones before it
    left (a DocTest works on a copy of the names it is given)."""
    report = []
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE | doctest.ELLIPSIS)
    for name, text, filename, line in examples:
        test = doctest.DocTestParser().get_doctest(text, globs, name, filename, line)
        runner.run(test, out=report.append, clear_globs=False)
        globs = test.globs
    assert runner.failures == 0, "".join(report)
    return runner.tries


@pytest.mark.parametrize("path", DOCS, ids=lambda p: p.name)
def test_python_examples(path):
    run_doctests([(f"{path.name}:{line}", block, str(path), line)
                  for line, block in blocks(path, "python")], {})


@pytest.mark.parametrize("path", DOCS, ids=lambda p: p.name)
def test_console_examples(path, capsys, monkeypatch):
    monkeypatch.chdir(ROOT)
    for line, block in blocks(path, "console"):
        for command in re.split(r"^\$ ", block, flags=re.M)[1:]:
            first, _, expected = command.partition("\n")
            args = shlex.split(first)
            assert args[0] == "tabrix", f"{path.name}:{line}: {first}"
            tabrix_cli.main(args[1:])
            out, err = capsys.readouterr()
            assert out + err == expected, f"{path.name}:{line}: {first}"


def test_docstring_examples():
    tries = run_doctests([("tabrix", tabrix.__doc__, None, 0),
                          ("tabrix.Sheet", tabrix.Sheet.__doc__, None, 0)],
                         {"Sheet": tabrix.Sheet})
    assert tries > 0


@pytest.mark.parametrize("script", sorted((ROOT / "examples").glob("*.py")), ids=lambda p: p.name)
def test_example_scripts_run(script):
    result = subprocess.run([sys.executable, str(script)], capture_output=True, text=True)
    assert (result.returncode, result.stderr) == (0, "")
