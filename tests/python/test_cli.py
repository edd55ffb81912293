"""The `tabrix` command: eval, calc over CSV, TSV, JSON and standard input, and its failures."""
import csv
import io
import json
import pathlib
import subprocess
import sys

import pytest

import tabrix_cli


def run(capsys, monkeypatch, args, stdin=b""):
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(stdin)))
    status = tabrix_cli.main(args)
    out, err = capsys.readouterr()
    return status, out, err


@pytest.fixture
def cli(capsys, monkeypatch):
    return lambda *args, stdin=b"": run(capsys, monkeypatch, list(args), stdin)


INVOICE_CSV = (
    "Item,Price,Qty,Total\n"
    "Tea,4.5,2,=B2*C2\n"
    "Cake,3,1,=B3*C3\n"
    'Sum,,,"=ROUND(SUM(D2:D3)*(1+RATE), 2)"\n'
)
INVOICE_TABLE = (
    "   A     B      C    D\n"
    "1  Item  Price  Qty  Total\n"
    "2  Tea     4.5    2      9\n"
    "3  Cake      3    1      3\n"
    "4  Sum                14.4\n"
)


def test_calc_prints_an_aligned_table(cli, tmp_path):
    path = tmp_path / "invoice.csv"
    path.write_text(INVOICE_CSV)
    assert cli("calc", str(path), "--name", "RATE=0.2") == (0, INVOICE_TABLE, "")
    # Standard input gives the same sheet.
    assert cli("calc", "-", "--name", "RATE=0.2", stdin=INVOICE_CSV.encode()) == (
        0, INVOICE_TABLE, "")


# (input, expected values in row-major order as --format json gives them)
DELIMITED = [
    # A tab on the first line makes it TSV, though formulas hold commas.
    ("a\t=ROUND(1.25, 1)\n", {"A1": "a", "B1": 1.3}),
    # Semicolons consistent across lines; the formula's comma stays inside its field.
    ("1;2\n=SUM(A1,B1);x\n", {"A1": 1, "B1": 2, "A2": 3, "B2": "x"}),
    # One column: nothing to sniff, a comma is assumed.
    ("5\n=A1*2\n", {"A1": 5, "A2": 10}),
    # Quoted fields, an empty field left out, a byte order mark ignored.
    ('\ufeff"a,b",,=C2\n,,"7"\n', {"A1": "a,b", "C1": 7, "C2": 7}),
    # A spill fills the cells to its right and below.
    ('"=SEQUENCE(2,2)"\n', {"A1": 1, "B1": 2, "A2": 3, "B2": 4}),
]


@pytest.mark.parametrize("text, expected", DELIMITED)
def test_calc_reads_delimited_text(cli, text, expected):
    status, out, err = cli("calc", "-", "--format", "json", stdin=text.encode())
    assert (status, err) == (0, "")
    assert json.loads(out) == expected
    assert list(json.loads(out)) == list(expected)  # row-major order


def test_calc_reads_json(cli, tmp_path):
    path = tmp_path / "sheet.json"
    path.write_text('{"B1": "=A1*2", "A1": 21, "A2": 1.5, "C1": "=LEN(\\"ab\\")"}')
    assert cli("calc", str(path), "--format", "csv") == (0, "21,42,2\n1.5,,\n", "")
    # The extension is not needed: a leading brace on standard input is JSON.
    assert cli("calc", "-", "--format", "csv", stdin=b' {"A2": "x"}') == (0, '""\nx\n', "")


def test_calc_reads_a_saved_sheet(cli, tmp_path):
    import tabrix
    sheet = tabrix.Sheet()
    sheet.set_name("RATE", "0.5")
    sheet.set_cells([("A1", "10"), ("B1", "=A1*RATE"), ("C3", "=D9")])
    sheet.pin_value("A2", [["7", "8"]])
    path = tmp_path / "kept.json"
    sheet.save(str(path))
    assert cli("calc", str(path), "--format", "csv") == (0, "10,5,\n7,8,\n,,\n", "")
    # --name applies after the saved names are loaded.
    assert cli("calc", str(path), "--format", "csv", "--name", "RATE=2")[1] == "10,20,\n7,8,\n,,\n"
    path.write_text('{"version": 99, "inputs": []}')
    status, out, err = cli("calc", str(path))
    assert (status, out) == (1, "") and err.startswith("tabrix: ") and err.count("\n") == 1


def test_calc_formats_and_packs(cli):
    src = b'=URL_HOST("https://example.com/a"),=1/0,=TRUE\n'
    assert cli("calc", "-", "--format", "json", stdin=src)[1] == (
        '{\n  "A1": "example.com",\n  "B1": "#DIV/0!",\n  "C1": true\n}\n')
    assert cli("calc", "-", stdin=src)[1] == (
        "   A            B        C\n"
        "1  example.com  #DIV/0!  TRUE\n")
    # An empty sheet prints nothing at all.
    assert cli("calc", "-", stdin=b"") == (0, "", "")


def test_calc_table_keeps_one_line_per_row(cli):
    # Wide characters take two columns; a text of several lines shows its breaks escaped.
    status, out, _ = cli("calc", "-", stdin='日本,x\nab,"y\nz"\n'.encode())
    assert out.splitlines()[1:] == ["1  日本  x", "2  ab    y\\nz"]


def test_calc_names_are_defined_in_order(cli):
    status, out, _ = cli("calc", "-", "--format", "csv", "--name", "A=2", "--name", "B==A*3",
                         "--name", "T=text", stdin=b"=B,=T\n")
    assert (status, out) == (0, "6,text\n")


def test_non_canonical_ids_are_noted(cli):
    status, out, err = cli("calc", "-", "--format", "csv", stdin=b'{"A1": "1", "a2": "5"}')
    assert (status, out) == (0, "1\n")
    assert err == "tabrix: note: 'a2' is not a canonical cell id; no reference reaches it\n"


# (arguments, standard input, status, the one line on standard error)
FAILURES = [
    (["calc", "-"], b"=A1+B1,=A1\n", 2, "tabrix: #CIRCULAR! Cycle detected involving: A1, B1"),
    (["calc", "no/such.csv"], b"", 1, "tabrix: cannot read no/such.csv: No such file or directory"),
    (["calc", "-"], b"\xff\xfe", 1, "tabrix: cannot read standard input: not UTF-8 text (byte 0)"),
    (["calc", "-"], b"PK\x03\x04\x14\x00\x06\x00", 1,
     "tabrix: cannot read standard input: it is an Excel workbook (.xlsx), which is not read yet"),
    (["calc", "-", "--encoding", "latin-9x"], b"", 1, "tabrix: --encoding: unknown encoding 'latin-9x'"),
    (["calc", "-", "--encoding", "ascii"], b"caf\xe9", 1,
     "tabrix: cannot read standard input: not ascii text (byte 3)"),
    (["calc", "-"], b'a,"b\n', 1, "tabrix: line 1: unexpected end of data"),
    (["calc", "-"], b"{1}", 1, "tabrix: not valid JSON: Expecting property name enclosed in "
                               "double quotes: line 1 column 2 (char 1)"),
    (["calc", "-"], b"[1]", 1, "tabrix: JSON input must be an object of cell id -> input"),
    (["calc", "-"], b'{"A1": null}', 1,
     "tabrix: cell A1: expected a text or a number, got NoneType"),
    (["calc", "-"], b'{"A1": true}', 1, "tabrix: cell A1: expected a text or a number, got bool"),
    (["calc", "-", "--name", "RATE"], b"", 1,
     "tabrix: --name expects NAME=DEFINITION, got 'RATE'"),
    (["calc", "-", "--name", "1X=3"], b"", 1,
     'tabrix: --name 1X: Invalid name "1X": must start with a letter or underscore'),
    (["calc", "-", "--name", "X==SUM("], b"", 1, "tabrix: --name X: "),
    # A cycle through a name is still a cycle.
    (["calc", "-", "--name", "X==A1"], b"=X\n", 2,
     "tabrix: #CIRCULAR! Cycle detected involving: A1"),
    (["calc", "-", "--format", "xml"], b"", 1,
     "tabrix: argument --format: invalid choice: 'xml' (choose from 'table', 'csv', 'json') "
     "(see 'tabrix calc --help')"),
    (["--bogus", "eval", "=1"], b"", 1,
     "tabrix: unrecognized arguments: --bogus (see 'tabrix --help')"),
    ([], b"", 1, "tabrix: the following arguments are required: COMMAND (see 'tabrix --help')"),
]


@pytest.mark.parametrize("args, stdin, status, message", FAILURES)
def test_failures_are_one_line(cli, args, stdin, status, message):
    got_status, out, err = cli(*args, stdin=stdin)
    assert (got_status, out) == (status, "")
    assert err.count("\n") == 1 and err.startswith(message), err


def test_help_and_version_return_a_status(cli):
    import tabrix
    assert cli("--version") == (0, f"tabrix {tabrix.__version__}\n", "")
    status, out, _ = cli("calc", "--help")
    assert status == 0 and out.startswith("usage: tabrix calc")


@pytest.mark.parametrize("name, data", [
    ("book.xlsx", b"PK\x03\x04\x14\x00\x06\x00rest of a zip"),
    ("book.xlsm", b"PK\x03\x04"),
    ("book.xlsx", b"not even a zip"),  # the extension alone tells
    ("book.csv", b"PK\x03\x04\x14\x00"),  # the signature alone tells
])
def test_calc_names_a_workbook_it_cannot_read(cli, tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    status, out, err = cli("calc", str(path))
    assert (status, out) == (1, "")
    assert err == (f"tabrix: cannot read {path}: it is an Excel workbook (.xlsx), which is not "
                   "read yet; save it as CSV\n")


@pytest.mark.parametrize("encoding", ["latin-1", "ISO-8859-1", "cp1252"])
def test_calc_reads_other_encodings(cli, tmp_path, encoding):
    path = tmp_path / "latin.csv"
    path.write_bytes('café;=A1&"!"\nnaïve;=B1&A2\n'.encode(encoding))
    status, out, err = cli("calc", str(path), "--format", "json", "--encoding", encoding)
    assert (status, err) == (0, "")
    assert json.loads(out) == {"A1": "café", "B1": "café!", "A2": "naïve", "B2": "café!naïve"}
    # Without the option the same bytes are not UTF-8, and the message points to it.
    status, _, err = cli("calc", str(path))
    assert (status, err) == (1, f"tabrix: cannot read {path}: not UTF-8 text (byte 3); "
                                "see --encoding\n")


def test_eval_has_the_packs_calc_has(cli):
    rate, n, principal = 0.05 / 12, 360, 200000
    payment = -principal * rate / (1 - (1 + rate) ** -n)
    status, out, err = cli("eval", "=PMT(0.05/12,360,200000)", "=YEAR(DATE(2024,2,29)+DAYS(366))",
                           '=URL_HOST("https://example.com/a")', '=XLOOKUP(2,{1,2},{"a","b"})')
    assert (status, err) == (0, "")
    lines = out.splitlines()
    assert abs(float(lines[0]) - payment) < 1e-9 and lines[1:] == ["2025", "example.com", "b"]


def test_eval_prints_values_and_errors(cli):
    assert cli("eval", "=1+2", "hello", "", "=SEQUENCE(3)") == (0, "3\nhello\n\n1\n", "")
    assert cli("eval", "=1/0", "=2*2", "=1e3") == (1, "4\n", "#DIV/0!\nUnexpected token: E3\n")


def test_entry_points_run_as_programs(tmp_path):
    # The module runs as a program, and the outcome reaches the process status.
    def python_m(*args, stdin=""):
        return subprocess.run([sys.executable, "-m", "tabrix_cli", *args], input=stdin,
                              capture_output=True, text=True)

    import tabrix
    version = python_m("--version")
    assert (version.returncode, version.stdout) == (0, f"tabrix {tabrix.__version__}\n")
    cycle = python_m("calc", "-", stdin="=A1\n")
    assert (cycle.returncode, cycle.stderr) == (
        2, "tabrix: #CIRCULAR! Cycle detected involving: A1\n")
    assert "usage: tabrix" in python_m("--help").stdout
    # A reader that went away is no error worth a traceback.
    big = tmp_path / "big.csv"
    big.write_text("=SEQUENCE(20000)\n")
    proc = subprocess.Popen([sys.executable, "-m", "tabrix_cli", "calc", str(big)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    proc.stdout.close()
    assert (proc.wait(), proc.stderr.read()) == (1, b"")
    proc.stderr.close()


def test_budget_example_against_its_own_rows(cli):
    # The example `make run` computes, checked against sums taken here from its CSV rows.
    path = pathlib.Path(__file__).resolve().parents[2] / "examples/budget.csv"
    rows = list(csv.reader(path.open()))[1:8]
    status, out, err = cli("calc", str(path), "--format", "json", "--name", "TAX_RATE=0.25")
    got = json.loads(out)
    monthly = {item: float(amount) for _, item, amount, *_ in rows}
    by_category = {}
    for category, _, amount, *_ in rows:
        by_category[category] = by_category.get(category, 0) + float(amount)
    assert (status, err) == (0, "")
    assert got["C9"] == pytest.approx(sum(monthly.values()))
    assert got["C12"] == pytest.approx(3200 * 0.75 - sum(monthly.values()), abs=0.005)
    assert [got[f"F{r}"] for r in range(2, 6)] == sorted(by_category)
    assert [got[f"G{r}"] for r in range(2, 6)] == pytest.approx(
        [by_category[c] for c in sorted(by_category)])
    big = sorted((v, k) for k, v in monthly.items() if v > 100)[::-1]
    assert [(got[f"G{r}"], got[f"F{r}"]) for r in range(8, 8 + len(big))] == big
    assert got["C13"] == "saving"
