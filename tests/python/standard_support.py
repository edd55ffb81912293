"""Shared helpers of the standard functions pack tests: a sheet with the pack installed and a
reader of one formula's value, or of its spilled array."""

import pytest

import tabrix

Sheet = getattr(tabrix, "Sheet", None)
requires_pack = pytest.mark.skipif(
    Sheet is None or not hasattr(Sheet, "register_standard"),
    reason="this build has no Sheet.register_standard",
)


def standard_sheet():
    s = Sheet()
    s.register_standard()
    return s


def value_of(sheet, formula, **cells):
    """The displayed value of `formula` placed in Z1 after setting `cells` (None for empty)."""
    sheet.set_cells([(k, "" if v is None else v) for k, v in cells.items()] + [("Z1", formula)])
    return sheet.get("Z1")


def array_of(sheet, formula, **cells):
    """The rows of displayed values spilled by `formula` from Z1 (one row for a scalar)."""
    sheet.set_cells([(k, "" if v is None else v) for k, v in cells.items()] + [("Z1", formula)])
    rows = sheet.get_array("Z1")
    return rows if rows is not None else [[sheet.get("Z1")]]


def number_of(sheet, formula, **cells):
    text = value_of(sheet, formula, **cells)
    try:
        return float(text)
    except (TypeError, ValueError):
        return text
