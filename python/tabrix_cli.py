"""The `tabrix` command: evaluate formulas, and compute sheets read from CSV, TSV or JSON
(a cell map, or a sheet written by `Sheet.save`).

    tabrix eval "=1+2" "=ROUND(2/3, 2)"
    tabrix calc budget.csv --name RATE=0.2 --format table

Every failure ends with one line on standard error and a non-zero status, never a traceback:
status 1 for unreadable input, a bad option or a formula error, status 2 for a cycle.
"""

from __future__ import annotations

import argparse
import codecs
import csv
import io
import json
import math
import os
import sys
import unicodedata
from typing import TYPE_CHECKING, Callable, Dict, Iterable, List, NoReturn, Optional, Sequence, Tuple

import tabrix

if TYPE_CHECKING:
    from tabrix import TypedValue

EXIT_ERROR = 1
EXIT_CYCLE = 2

# The Sheet methods that install the packs built into this module, in the order they run.
# A method the module lacks (its pack was left out of the build) is skipped.
PACKS = ("register_datetime", "register_url", "register_standard")


class Failure(Exception):
    """A failure the command reports as one line, with its exit status."""

    def __init__(self, message: str, status: int = EXIT_ERROR) -> None:
        super().__init__(message)
        self.status = status


class _Parser(argparse.ArgumentParser):
    # argparse prints the whole usage before an error; one line is enough and fits a log.
    def error(self, message: str) -> NoReturn:
        raise Failure(f"{message} (see '{self.prog} --help')")


# ---------------------------------------------------------------------------------------------
# Reading a sheet


# Workbook formats the command recognises but does not read yet: by the file's first bytes (a
# zip archive, which an .xlsx is) or by its extension.
ZIP_SIGNATURE = b"PK\x03\x04"
WORKBOOK_EXTENSIONS = (".xlsx", ".xlsm")


def check_not_workbook(path: str, data: bytes, where: str) -> None:
    """Raises Failure naming the format when the input is an .xlsx workbook."""
    ext = os.path.splitext(path)[1].lower()
    if data.startswith(ZIP_SIGNATURE) or ext in WORKBOOK_EXTENSIONS:
        raise Failure(f"cannot read {where}: it is an Excel workbook (.xlsx), which is not read "
                      "yet; save it as CSV")


def read_text(path: str, encoding: str = "utf-8-sig") -> str:
    """The whole input as text in `encoding` (UTF-8 by default, a byte order mark skipped): the
    file at `path`, or standard input for "-".

    Raises Failure when the file cannot be opened, is a workbook, or is not text in `encoding`.
    """
    where = "standard input" if path == "-" else path
    try:
        if path == "-":
            data = sys.stdin.buffer.read()
        else:
            with open(path, "rb") as f:
                data = f.read()
        check_not_workbook(path, data, where)
        return data.decode(encoding)
    except OSError as e:
        raise Failure(f"cannot read {where}: {e.strerror or e}") from None
    except UnicodeDecodeError as e:
        name = "UTF-8" if encoding == "utf-8-sig" else encoding
        raise Failure(f"cannot read {where}: not {name} text (byte {e.start}); "
                      "see --encoding") from None


def check_encoding(name: str) -> str:
    """The codec name of an --encoding option; Failure for one Python does not know."""
    try:
        return codecs.lookup(name).name
    except LookupError:
        raise Failure(f"--encoding: unknown encoding '{name}'") from None


def is_json(path: str, text: str) -> bool:
    """JSON by the file's extension; without a telling one, by a leading "{" or "["."""
    ext = os.path.splitext(path)[1].lower()
    if ext in (".csv", ".tsv", ".txt"):
        return False
    return ext == ".json" or text.lstrip()[:1] in ("{", "[")


def sniff_delimiter(text: str) -> str:
    """A tab when the first line has one; otherwise "," or ";", whichever the csv sniffer
    finds consistent across the first lines (a comma when it cannot tell)."""
    first = text.split("\n", 1)[0]
    if "\t" in first:
        return "\t"
    try:
        return csv.Sniffer().sniff(text[:8192], delimiters=",;").delimiter
    except csv.Error:
        return ","


def delimited_cells(text: str) -> List[Tuple[str, str]]:
    """(cell id, raw text) pairs of a CSV or TSV text in row-major order; the first field of
    the first line is A1 and empty fields are left out. Raises Failure for malformed quoting."""
    reader = csv.reader(io.StringIO(text, newline=""), delimiter=sniff_delimiter(text), strict=True)
    cells = []
    try:
        for row, fields in enumerate(reader):
            for col, field in enumerate(fields):
                if field:
                    cells.append((tabrix.cell_id(row, col), field))
    except csv.Error as e:
        raise Failure(f"line {reader.line_num}: {e}") from None
    return cells


def json_document(text: str) -> Dict[str, object]:
    """The JSON object of the input. Raises Failure when it is not JSON or not an object."""
    try:
        doc = json.loads(text)
    except json.JSONDecodeError as e:
        raise Failure(f"not valid JSON: {e}") from None
    if not isinstance(doc, dict):
        raise Failure("JSON input must be an object of cell id -> input")
    return doc


def json_cells(doc: Dict[str, object]) -> List[Tuple[str, str]]:
    """(cell id, raw text) pairs of a {cell id: input} object. A number stands for its own
    text; anything else but a str raises Failure naming the cell."""
    cells = []
    for key, value in doc.items():
        if isinstance(value, bool) or not isinstance(value, (str, int, float)):
            raise Failure(f"cell {key}: expected a text or a number, got {type(value).__name__}")
        cells.append((key, value if isinstance(value, str) else json.dumps(value)))
    return cells


def is_saved_form(doc: Dict[str, object]) -> bool:
    """A saved sheet (Sheet.to_dict) holds lists; a plain cell map only texts and numbers."""
    return any(isinstance(v, (dict, list)) for v in doc.values())


# ---------------------------------------------------------------------------------------------
# Computing


def parse_name(option: str) -> Tuple[str, str]:
    """NAME=DEFINITION split at the first "="; raises Failure when there is no name."""
    name, sep, definition = option.partition("=")
    if not sep or not name:
        raise Failure(f"--name expects NAME=DEFINITION, got '{option}'")
    return name, definition


def sheet_error(e: ValueError) -> Failure:
    """A cycle ends with its own status; every other sheet failure is an ordinary error."""
    text = str(e)
    return Failure(text, EXIT_CYCLE if text.startswith("#CIRCULAR!") else EXIT_ERROR)


def sheet_with_packs() -> tabrix.Sheet:
    """A new sheet with every pack built into the module installed."""
    sheet = tabrix.Sheet()
    for pack in PACKS:
        if hasattr(sheet, pack):
            getattr(sheet, pack)()
    return sheet


def compute(path: str, names: Sequence[str],
            encoding: str = "utf-8-sig") -> Tuple[tabrix.Sheet, List[str]]:
    """Builds the sheet of `path` with the packs, then defines `names` (after a saved sheet is
    loaded, which replaces the names it finds). Returns the sheet and the cell ids it was given.

    Raises Failure for unreadable input, a bad name or a cycle.
    """
    text = read_text(path, encoding)
    sheet = sheet_with_packs()
    try:
        doc = json_document(text) if is_json(path, text) else None
        if doc is not None and is_saved_form(doc):
            sheet.load_dict(doc)
        else:
            sheet.set_cells(json_cells(doc) if doc is not None else delimited_cells(text))
    except ValueError as e:
        raise sheet_error(e) from None
    for option in names:
        name, definition = parse_name(option)
        try:
            sheet.set_name(name, definition)
        except ValueError as e:
            failure = sheet_error(e)
            if failure.status == EXIT_CYCLE:
                raise failure from None
            raise Failure(f"--name {name}: {e}") from None
    return sheet, list(sheet.inputs())


# ---------------------------------------------------------------------------------------------
# Printing


# A computed cell: its text form and its typed value (None for an empty cell).
Cell = Tuple[str, "TypedValue"]
Grid = List[List[Cell]]


def grid_of(sheet: tabrix.Sheet, given: Iterable[str]) -> Tuple[Grid, List[str]]:
    """The computed cells from A1 to the last row and column that hold an input or a value,
    and the ids that are not canonical (stored, but no reference reaches them)."""
    texts = sheet.get_all()
    typed = sheet.get_all_typed()
    placed: Dict[Tuple[int, int], Cell] = {}
    odd: List[str] = []
    for cell in list(given) + list(texts):
        try:
            at = tabrix.parse_cell_id(cell)
        except ValueError:
            at = None
        if at is None or tabrix.cell_id(at["row"], at["col"]) != cell:
            if cell not in odd:
                odd.append(cell)
            continue
        placed[(at["row"], at["col"])] = (texts.get(cell, ""), typed.get(cell))
    if not placed:
        return [], odd
    rows = max(r for r, _ in placed) + 1
    cols = max(c for _, c in placed) + 1
    empty: Cell = ("", None)
    return [[placed.get((r, c), empty) for c in range(cols)] for r in range(rows)], odd


def is_number(value: TypedValue) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def width(text: str) -> int:
    """Terminal columns of a text: wide East Asian characters take two, combining marks none."""
    return sum(
        0 if unicodedata.combining(ch) else 2 if unicodedata.east_asian_width(ch) in "WF" else 1
        for ch in text
    )


# A text of several lines would break the table's rows: line breaks and tabs show escaped.
ONE_LINE = str.maketrans({"\n": "\\n", "\r": "\\r", "\t": "\\t"})


def format_table(grid: Grid) -> str:
    """An aligned table with column letters and row numbers; numbers are right-aligned."""
    if not grid:
        return ""
    header = [""] + [tabrix.index_to_col(c) for c in range(len(grid[0]))]
    body = [[str(r + 1)] + [text.translate(ONE_LINE) for text, _ in row]
            for r, row in enumerate(grid)]
    right = [[True] + [is_number(value) for _, value in row] for row in grid]
    widths = [max(width(line[c]) for line in [header] + body) for c in range(len(header))]

    def pad(text: str, c: int, to_right: bool) -> str:
        fill = " " * (widths[c] - width(text))
        return fill + text if to_right else text + fill

    lines = ["  ".join(pad(t, c, c == 0) for c, t in enumerate(header))]
    for line, flags in zip(body, right):
        lines.append("  ".join(pad(t, c, flags[c]) for c, t in enumerate(line)))
    return "\n".join(line.rstrip() for line in lines) + "\n"


def format_csv(grid: Grid) -> str:
    """The values as CSV, A1 first, without headers."""
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    for row in grid:
        writer.writerow([text for text, _ in row])
    return out.getvalue()


def format_json(grid: Grid) -> str:
    """{cell id: typed value} of the non-empty cells in row-major order; a number JSON cannot
    hold (NaN, an infinity) is given as its text."""
    cells: Dict[str, TypedValue] = {}
    for r, row in enumerate(grid):
        for c, (text, value) in enumerate(row):
            if value is None:
                continue
            finite = not isinstance(value, float) or math.isfinite(value)
            cells[tabrix.cell_id(r, c)] = value if finite else text
    return json.dumps(cells, indent=2, ensure_ascii=False) + "\n"


FORMATS: Dict[str, Callable[[Grid], str]] = {
    "table": format_table,
    "csv": format_csv,
    "json": format_json,
}


# ---------------------------------------------------------------------------------------------
# Commands


def run_eval(args: argparse.Namespace) -> int:
    # The packs live on a sheet; its one-shot evaluation uses them, cells still reading empty.
    sheet = sheet_with_packs()
    evaluate = getattr(sheet, "_evaluate", tabrix.evaluate)
    status = 0
    for formula in args.formulas:
        try:
            value = evaluate(formula)
        except ValueError as e:
            sys.stdout.flush()
            print(e, file=sys.stderr)
            status = EXIT_ERROR
            continue
        print("" if value is None else value)
    return status


def run_calc(args: argparse.Namespace) -> int:
    encoding = check_encoding(args.encoding) if args.encoding else "utf-8-sig"
    sheet, given = compute(args.file, args.name, encoding)
    grid, odd = grid_of(sheet, given)
    for cell in odd:
        print(f"tabrix: note: '{cell}' is not a canonical cell id; no reference reaches it",
              file=sys.stderr)
    sys.stdout.write(FORMATS[args.format](grid))
    return 0


def run_serve(args: argparse.Namespace) -> int:
    # The web app is an optional extra: its dependencies are imported only when it is asked for.
    try:
        import starlette  # noqa: F401
        import uvicorn  # noqa: F401

        import tabrix_serve
    except ImportError as e:
        raise Failure(f"serve needs {e.name or 'Starlette and Uvicorn'}: "
                      "pip install 'tabrix[serve]'") from None
    return tabrix_serve.run(args.file, args.host, args.port, not args.no_browser, args.name)


def run_what_if(args: argparse.Namespace) -> int:
    import tabrix_scale

    sheet, _ = compute(args.model, args.name)
    text = read_text(args.scenarios)
    try:
        table = tabrix_scale.what_if_table(sheet, text, sniff_delimiter(text), args.outputs,
                                           args.processes, args.scheduler)
    except (ValueError, TypeError, csv.Error) as e:
        raise Failure(str(e)) from None
    if args.out == "-":
        sys.stdout.write(table)
        return 0
    try:
        with open(args.out, "w", encoding="utf-8", newline="") as f:
            f.write(table)
    except OSError as e:
        raise Failure(f"cannot write {args.out}: {e.strerror or e}") from None
    return 0


def make_parser() -> argparse.ArgumentParser:
    parser = _Parser(
        prog="tabrix",
        description="Evaluate spreadsheet formulas and compute sheets with the tabrix engine.",
        epilog="Exit status: 0 on success, 1 on an error, 2 when the sheet has a cycle.",
    )
    parser.add_argument("--version", action="version", version=f"tabrix {tabrix.__version__}")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)

    p = commands.add_parser(
        "eval",
        help="print the value of each formula",
        description="Print the value of each formula or literal, one per line; a formula that "
        "fails prints its error on standard error and the status is 1. References read empty. "
        "The packs built in (standard, date/time, URL) are installed, as for calc.",
    )
    p.add_argument("formulas", nargs="+", metavar="FORMULA")
    p.set_defaults(run=run_eval)

    p = commands.add_parser(
        "calc",
        help="compute a sheet from a CSV, TSV or JSON file",
        description="Compute a sheet and print its values. A CSV or TSV file puts the first "
        "field of the first line in A1 (the delimiter is sniffed); a JSON file is an object of "
        "cell id -> input, or a sheet written by Sheet.save. FILE '-' reads standard input.",
    )
    p.add_argument("file", metavar="FILE")
    p.add_argument("--format", choices=list(FORMATS), default="table",
                   help="output format (default: table)")
    p.add_argument("--name", action="append", default=[], metavar="NAME=DEFINITION",
                   help="define a name before computing (repeatable), e.g. RATE=0.2")
    p.add_argument("--encoding", metavar="CODEC",
                   help="text encoding of the file (default: UTF-8), e.g. latin-1 or cp1252")
    p.set_defaults(run=run_calc)

    p = commands.add_parser(
        "serve",
        help="edit a sheet in the browser",
        description="Serve a spreadsheet over FILE (CSV, TSV or JSON; created on the first "
        "save when missing; a new unsaved sheet without FILE) on a local web server and open "
        "it in the browser. The URL carries a token that every request must present.",
    )
    p.add_argument("file", metavar="FILE", nargs="?")
    p.add_argument("--host", default="127.0.0.1", help="address to bind (default: 127.0.0.1)")
    p.add_argument("--port", type=int, default=8765, help="port (default: 8765; 0 for any)")
    p.add_argument("--no-browser", action="store_true", help="do not open a browser")
    p.add_argument("--name", action="append", default=[], metavar="NAME=DEFINITION",
                   help="define a name before serving (repeatable)")
    p.set_defaults(run=run_serve)

    p = commands.add_parser(
        "what-if",
        help="compute a sheet for every scenario of a table",
        description="Compute MODEL (read as calc reads FILE) once per row of SCENARIOS, a CSV "
        "or TSV table whose header row names the input cells, and write the input columns "
        "followed by the values of the output cells as CSV.",
    )
    p.add_argument("model", metavar="MODEL")
    p.add_argument("scenarios", metavar="SCENARIOS")
    p.add_argument("--outputs", nargs="+", required=True, metavar="CELL",
                   help="the output cells (separate words or comma-separated)")
    p.add_argument("--out", default="-", metavar="FILE", help="where to write (default: stdout)")
    p.add_argument("--processes", type=int, default=1, metavar="N",
                   help="worker processes on this machine (default: 1)")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="run on the Dask scheduler at ADDRESS (needs tabrix[scale])")
    p.add_argument("--name", action="append", default=[], metavar="NAME=DEFINITION",
                   help="define a name before computing (repeatable)")
    p.set_defaults(run=run_what_if)
    return parser


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command with `argv` (the process arguments when None); returns the exit status."""
    try:
        args = make_parser().parse_args(argv)
        status: int = args.run(args)
        sys.stdout.flush()
        return status
    except Failure as e:
        print(f"tabrix: {e}", file=sys.stderr)
        return e.status
    except SystemExit as e:  # argparse after --help and --version
        return e.code if isinstance(e.code, int) else 0
    except BrokenPipeError:
        # The reader went away (`tabrix calc big.csv | head`): nothing is left to tell it, and
        # the interpreter's own flush at exit must not fail again on the closed pipe.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return EXIT_ERROR
    except KeyboardInterrupt:
        return 130
    except (Exception, tabrix.PanicException) as e:  # a fault of ours: still one line
        print(f"tabrix: internal error: {type(e).__name__}: {e}", file=sys.stderr)
        return EXIT_ERROR


if __name__ == "__main__":
    sys.exit(main())
