"""The sheet behind `tabrix serve`: loading it from its file, the edits the page asks for with
their undo and redo, the blocks of cells the grid shows, the formula editor's questions, and
saving back to the one file the server was started on.

Nothing here knows about HTTP; every method runs on the server's event loop thread, one at a
time, so the sheet never sees two callers at once.
"""

from __future__ import annotations

import csv
import io
import os
import tempfile
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

import tabrix
import tabrix_cli

# How many edits undo can go back. Each holds the saved form of the whole sheet, so the
# inputs held over all of them are bounded too (the last edit can always be undone).
UNDO_DEPTH = 100
UNDO_INPUTS = 2_000_000
# The grid always offers at least this many rows and columns, more when the sheet uses more.
MIN_ROWS = 100_000
MIN_COLS = 52
# The largest block of cells one request may ask for (a screen is a few hundred).
MAX_BLOCK_CELLS = 20_000
# The largest number of cells one change may set.
MAX_CHANGES = 10_000


class EditError(Exception):
    """A refused or failed request: its text is shown to the user as it is."""


def _parse_cell(cell: str) -> Tuple[int, int]:
    try:
        at = tabrix.parse_cell_id(cell)
    except (ValueError, TypeError):
        raise EditError(f"not a cell id: {cell!r}") from None
    return at["row"], at["col"]


def _payload_text(payload: Any) -> str:
    """The text a typed input stands for when it is written to a CSV file."""
    if isinstance(payload, dict):
        value = payload.get("value", payload.get("data", ""))
        return "" if value is None else str(value)
    return str(payload)


# The structural edits of the context menu: the request's op -> the Sheet method.
STRUCTURAL: Dict[str, Callable[[tabrix.Sheet, int, int], Any]] = {
    "insert_rows": tabrix.Sheet.insert_rows,
    "delete_rows": tabrix.Sheet.delete_rows,
    "insert_cols": tabrix.Sheet.insert_cols,
    "delete_cols": tabrix.Sheet.delete_cols,
}


class Document:
    """One sheet and the file it came from (None: a new sheet that cannot be saved).

    A file that does not exist yet starts an empty sheet, and saving creates it. The format is
    the file's: JSON files get the saved form of `Sheet.save`, anything else CSV (or TSV when
    the file was tab-separated).
    """

    def __init__(self, path: Optional[str] = None, names: Sequence[str] = ()) -> None:
        self.path = os.path.abspath(path) if path else None
        self.sheet = tabrix.Sheet()
        for pack in tabrix_cli.PACKS:
            if hasattr(self.sheet, pack):
                getattr(self.sheet, pack)()
        self.format = "json"
        self.delimiter = ","
        self.load_message: Optional[str] = None
        self.undo_stack: List[Dict[str, object]] = []
        self.redo_stack: List[Dict[str, object]] = []
        # Counts every change, so a page can tell that what it shows is out of date.
        self.version = 0
        self._extent: Tuple[int, Tuple[int, int]] = (-1, (0, 0))
        if self.path is not None:
            self.format = "json" if self.path.lower().endswith(".json") else "csv"
            self.delimiter = "\t" if self.path.lower().endswith(".tsv") else ","
            if os.path.exists(self.path):
                self._load(names)
        self._define(names)

    @property
    def title(self) -> str:
        return os.path.basename(self.path) if self.path else "new sheet"

    # -- loading and saving ------------------------------------------------------------------

    def _load(self, names: Sequence[str]) -> None:
        """Reads the file. Anything unreadable raises Failure, so the server never starts on
        a sheet that a save would write over the file with."""
        assert self.path is not None
        text = tabrix_cli.read_text(self.path)
        doc = tabrix_cli.json_document(text) if tabrix_cli.is_json(self.path, text) else None
        if doc is not None and tabrix_cli.is_saved_form(doc):
            self.format = "json"
            try:
                self.sheet.load_dict(doc)
            except ValueError as e:
                raise tabrix_cli.Failure(f"{self.path}: {e}") from None
            return
        if doc is not None:
            self.format = "json"
            cells = tabrix_cli.json_cells(doc)
        else:
            self.format = "csv"
            self.delimiter = tabrix_cli.sniff_delimiter(text)
            cells = tabrix_cli.delimited_cells(text)
        try:
            self.sheet.set_cells(cells)
        except ValueError as e:
            # A cycle among the file's cells is part of the sheet: it opens and shows it.
            self.load_message = str(e)

    def _define(self, names: Sequence[str]) -> None:
        for option in names:
            name, definition = tabrix_cli.parse_name(option)
            try:
                self.sheet.set_name(name, definition)
            except ValueError as e:
                raise tabrix_cli.Failure(f"--name {name}: {e}") from None

    def csv_text(self) -> str:
        """The inputs as a grid of CSV fields, A1 first; names and pins have no place there."""
        placed: Dict[Tuple[int, int], str] = {}
        for cell, raw in self.sheet.inputs().items():
            try:
                at = tabrix.parse_cell_id(cell)
            except ValueError:
                continue
            placed[(at["row"], at["col"])] = raw if isinstance(raw, str) else _payload_text(raw)
        out = io.StringIO()
        writer = csv.writer(out, delimiter=self.delimiter, lineterminator="\n")
        if placed:
            rows = max(r for r, _ in placed) + 1
            cols = max(c for _, c in placed) + 1
            for r in range(rows):
                writer.writerow([placed.get((r, c), "") for c in range(cols)])
        return out.getvalue()

    def save(self) -> str:
        """Writes the sheet to its own file in one step (a failed save leaves the old file, and
        the file keeps its permissions). Returns the path. Raises EditError without a file."""
        if self.path is None:
            raise EditError("this sheet was opened without a file; start `tabrix serve FILE` to save")
        if self.format == "json":
            self.sheet.save(self.path)
            return self.path
        directory = os.path.dirname(self.path)
        fd, tmp = tempfile.mkstemp(prefix=".tabrix-", suffix=".tmp", dir=directory)
        try:
            with os.fdopen(fd, "w", encoding="utf-8", newline="") as f:
                f.write(self.csv_text())
            if os.path.exists(self.path):
                os.chmod(tmp, os.stat(self.path).st_mode & 0o7777)
            os.replace(tmp, self.path)
        except BaseException:
            if os.path.exists(tmp):
                os.unlink(tmp)
            raise
        return self.path

    # -- edits with undo ---------------------------------------------------------------------

    def _edit(self, apply: Callable[[], Any]) -> Any:
        """Runs one edit with undo. An edit that ends in a failure (a cycle, a refused
        argument) is taken back whole, so the cells keep their old inputs and values."""
        before = self.sheet.to_dict()
        try:
            result = apply()
        except ValueError as e:
            self.sheet.load_dict(before)
            raise EditError(str(e)) from None
        self.undo_stack.append(before)
        del self.undo_stack[:-UNDO_DEPTH]
        while len(self.undo_stack) > 1 and sum(map(_inputs, self.undo_stack)) > UNDO_INPUTS:
            del self.undo_stack[0]
        self.redo_stack.clear()
        self.version += 1
        return result

    def set_cells(self, changes: Sequence[Tuple[str, str]]) -> None:
        """Sets cells as one edit; cells given the input they already hold are left out, and
        a change of nothing at all is no edit (nothing to undo)."""
        if len(changes) > MAX_CHANGES:
            raise EditError(f"at most {MAX_CHANGES} cells can change at once")
        for cell, _ in changes:
            _parse_cell(cell)
        changed = [(cell, text) for cell, text in changes
                   if self.sheet.get_input(cell) != (text or None)]
        if changed:
            self._edit(lambda: self.sheet.set_cells(changed))

    def structural(self, op: str, at: int, count: int) -> Dict[str, int]:
        method = STRUCTURAL.get(op)
        if method is None:
            raise EditError(f"unknown edit: {op!r}")
        return self._edit(lambda: method(self.sheet, at, count))  # type: ignore[no-any-return]

    def copy_range(self, source: str, target: str) -> Dict[str, int]:
        return self._edit(lambda: self.sheet.copy_range(source, target))  # type: ignore[no-any-return]

    def _step(self, take: List[Dict[str, object]], give: List[Dict[str, object]]) -> bool:
        if not take:
            return False
        give.append(self.sheet.to_dict())
        self.sheet.load_dict(take.pop())
        self.version += 1
        return True

    def undo(self) -> bool:
        return self._step(self.undo_stack, self.redo_stack)

    def redo(self) -> bool:
        return self._step(self.redo_stack, self.undo_stack)

    # -- reading -----------------------------------------------------------------------------

    def extent(self) -> Tuple[int, int]:
        """Rows and columns the grid offers: the minimum, or more when the sheet is larger.
        Worked out once per version: pages ask for it every few seconds."""
        if self._extent[0] == self.version:
            return self._extent[1]
        rows, cols = MIN_ROWS, MIN_COLS
        for cell in self.sheet.get_all():
            try:
                at = tabrix.parse_cell_id(cell)
            except ValueError:
                continue
            rows = max(rows, at["row"] + 1001)
            cols = max(cols, at["col"] + 11)
        self._extent = (self.version, (rows, cols))
        return rows, cols

    def state(self) -> Dict[str, object]:
        rows, cols = self.extent()
        return {
            "title": self.title,
            "sheets": [self.title],
            "format": self.format if self.path else None,
            "can_save": self.path is not None,
            "rows": rows,
            "cols": cols,
            "version": self.version,
            "can_undo": bool(self.undo_stack),
            "can_redo": bool(self.redo_stack),
            "message": self.load_message,
        }

    def block(self, row0: int, col0: int, rows: int, cols: int) -> Dict[str, object]:
        """The cells of a block: for each cell that holds a value or an input,
        [row, col, text, kind, input]; kind is "number", "string", "boolean", "error" or
        "custom", input the raw text when it differs from the text shown. Also the spills and
        pins that reach into the block, so the grid can draw their borders and marks."""
        if rows < 0 or cols < 0 or row0 < 0 or col0 < 0 or rows * cols > MAX_BLOCK_CELLS:
            raise EditError(f"a block holds at most {MAX_BLOCK_CELLS} cells")
        sheet = self.sheet
        cells: List[List[object]] = []
        spills: Dict[str, List[int]] = {}
        for r in range(row0, row0 + rows):
            for c in range(col0, col0 + cols):
                cell = tabrix.cell_id(r, c)
                text = sheet.get(cell)
                raw = sheet.get_input(cell)
                if text is None and raw is None:
                    continue
                shown = "" if text is None else text
                raw_text = None if raw is None else raw if isinstance(raw, str) else _payload_text(raw)
                cells.append([r, c, shown, _kind(sheet.get_typed(cell), raw_text, shown),
                              raw_text if raw_text != shown else None])
                anchor = sheet.owner_of(cell)
                if anchor is not None and anchor not in spills:
                    size = sheet.spill_at(anchor)
                    ar, ac = _parse_cell(anchor)
                    if size is not None and (size["rows"], size["cols"]) != (1, 1):
                        spills[anchor] = [ar, ac, size["rows"], size["cols"]]
        pins = [list(_parse_cell(p)) for p in sheet.pinned_cells()]
        return {"version": self.version, "cells": cells, "spills": list(spills.values()),
                "pins": pins}

    def editor(self, formula: str, cursor: int) -> Dict[str, object]:
        """What the formula bar shows while `formula` is typed with the caret at `cursor`: token
        classes, references, completions and the signature of the call around the caret."""
        cursor = max(0, min(cursor, len(formula)))
        if not formula.startswith("="):
            return {"tokens": [], "refs": [], "completion": None, "signature": None}
        return {
            "tokens": tabrix.formula_tokens(formula),
            "refs": tabrix.extract_refs(formula),
            "completion": self.sheet.complete(formula, cursor),
            "signature": self.sheet.signature_help(formula, cursor),
        }


def _inputs(form: Dict[str, object]) -> int:
    """How many inputs a saved form holds."""
    inputs = form.get("inputs")
    return len(inputs) if isinstance(inputs, list) else 0


def _kind(value: object, raw: Optional[str], shown: str) -> str:
    """How the grid shows a value. An error reads back as its text, like a string: a formula
    whose text is an error's ("#DIV/0!") or the failure of evaluating the formula alone (a
    syntax error's message) counts as an error."""
    if isinstance(value, str) and raw is not None and raw.startswith("="):
        if shown.startswith("#"):
            return "error"
        try:
            tabrix.evaluate(raw)
        except ValueError as e:
            if str(e) == shown:
                return "error"
        return "string"
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, (int, float)):
        return "number"
    if isinstance(value, dict):
        return "custom"
    return "string"
