"""Reference scanning and rewriting: extract_refs, the copy/paste shift, row/column insertion
and deletion, and block moves."""

import re
import time

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import tabrix

U32_MAX = 2**32 - 1
BIG = 10**6  # grid bounds large enough not to matter


def refs(formula):
    return [(r["start"], r["end"], r["text"], r["kind"], r["cells"]) for r in tabrix.extract_refs(formula)]


# ---- extract_refs ----


@pytest.mark.parametrize(
    "formula, expected",
    [
        ("A1+B2", []),  # not a formula
        ("", []),
        ("=A1!B2", []),  # the lexer rejects "!"
        ("='open", []),  # unterminated string
        ("=SUM(A1:B2)", [(5, 10, "A1:B2", "range", ["A1", "B1", "A2", "B2"])]),
        ("=B2:A1", [(1, 6, "B2:A1", "range", ["A1", "B1", "A2", "B2"])]),
        ("=A1#", [(1, 4, "A1#", "spill", ["A1"])]),
        ("=$A$1", [(1, 5, "$A$1", "cell", ["A1"])]),
        ("=a$2", [(1, 4, "a$2", "cell", ["A2"])]),
        ("=SUM(A:C)", [(5, 8, "A:C", "whole_column", [])]),
        ("=SUM($3:5)", [(5, 9, "$3:5", "whole_row", [])]),
        ("=1.5:2", [(1, 6, "1.5:2", "whole_row", [])]),  # not validated here
        ("=rate*2", [(1, 5, "RATE", "name", [])]),
        ("=$rate*2", [(1, 6, "RATE", "name", [])]),
        ('="A1"&B1', [(6, 8, "B1", "cell", ["B1"])]),
        ("=TRUE", []),
        ("=A0", [(1, 3, "A0", "cell", [])]),
        ("=A0:B2", [(1, 6, "A0:B2", "range", [])]),
        ("=A4294967296", [(1, 12, "A4294967296", "cell", [])]),  # row beyond 32 bits
        ("=LOG10(2)", [(1, 6, "LOG10", "cell", ["LOG10"])]),
        ('="é"&A1', [(5, 7, "A1", "cell", ["A1"])]),
        ('="\U0001F600"&A1', [(5, 7, "A1", "cell", ["A1"])]),  # a character outside the BMP
        ("= a1 :\tb1", [(2, 9, "a1 :\tb1", "range", ["A1", "B1"])]),
        ("=f(x)+A1:B1#", [(3, 4, "X", "name", []), (6, 11, "A1:B1", "range", ["A1", "B1"])]),
        ("=SUM(#REF!:B5)+#N/A", [(11, 13, "B5", "cell", ["B5"])]),  # error literals are no references
    ],
)
def test_extract_refs(formula, expected):
    assert refs(formula) == expected


@pytest.mark.parametrize(
    "formula, counts",
    [
        ("=A1:A100000", [100000]),
        ("=A1:B50001", [0]),  # 100002 cells: too many for one range
        ("=A1:XFD1048576", [0]),
        # One formula lists at most a million cells in all; later ranges list none.
        ("=" + "+".join(["SUM(A1:A100000)"] * 11), [100000] * 10 + [0]),
        ("=" + "+".join(["SUM(A1:A100000)"] * 10) + "+B1", [100000] * 10 + [1]),
    ],
)
def test_extract_refs_cell_limits(formula, counts):
    assert [len(r["cells"]) for r in tabrix.extract_refs(formula)] == counts


# ---- shift_formula_refs ----


@pytest.mark.parametrize(
    "formula, d_row, d_col, max_row, max_col, expected",
    [
        ("=A1+B2", 1, 1, BIG, BIG, "=B2+C3"),
        ("=$A$1+A$1+$A1", 2, 3, BIG, BIG, "=$A$1+D$1+$A3"),
        ("=A1", -1, 0, BIG, BIG, "=#REF!"),
        ("=SUM(A1:B5)", -1, 0, BIG, BIG, "=SUM(#REF!)"),
        ("=SUM(B5:A1)", 1, 0, BIG, BIG, "=SUM(B6:A2)"),  # source order kept
        ("=A1", 0, 2, BIG, 2, "=#REF!"),
        ("=A1", 0, 2, BIG, 3, "=C1"),
        ("=A1#", 1, 0, BIG, BIG, "=A2#"),
        ("=A1#", -1, 0, BIG, BIG, "=#REF!"),
        ("=SUM(A:C)", 0, 1, BIG, BIG, "=SUM(B:D)"),
        ("=SUM($A:C)", 0, 1, BIG, BIG, "=SUM($A:D)"),
        ("=SUM(A:C)", 0, -1, BIG, BIG, "=SUM(#REF!)"),
        ("=SUM(3:5)", 2, 0, BIG, BIG, "=SUM(5:7)"),
        ("=SUM($3:5)", 2, 0, BIG, BIG, "=SUM($3:7)"),
        ("=SUM(3:$5)", -3, 0, BIG, BIG, "=SUM(#REF!)"),
        ("=SUM(3:5)", 0, 4, BIG, BIG, "=SUM(3:5)"),
        ('="A1"&A1', 1, 0, BIG, BIG, '="A1"&A2'),
        ("='it''s'&A1", 1, 0, BIG, BIG, "='it''s'&A2"),
        ('="A1', 1, 0, BIG, BIG, '="A1'),  # unterminated literal copied to the end
        ("=SUM(A1)", 1, 0, BIG, BIG, "=SUM(A2)"),
        ("=x_A1+A1B2+A1_", 1, 1, BIG, BIG, "=x_A1+A1B2+A1_"),
        ("=a1", 1, 0, BIG, BIG, "=A2"),
        ("=$a1", 0, 1, BIG, BIG, "=$a1"),  # unchanged references keep their case
        ("=TAX2023*2", 1, 0, BIG, BIG, "=TAX2024*2"),
        ("=1.5+2E3+A1", 1, 0, BIG, BIG, "=1.5+2E3+A2"),
        ("=A1!B2", 1, 0, BIG, BIG, "=A2!B3"),  # no tokenizing: the lexer would reject this
        ('="é"&A1&"B1"&ü', 1, 0, BIG, BIG, '="é"&A2&"B1"&ü'),
        ("=A1:C", 1, 1, BIG, BIG, "=B2:C"),  # only the cell part is a reference
        ("=$$A1", 1, 1, BIG, BIG, "=$$A2"),
        ("=A4294967295", 1, 0, U32_MAX, BIG, "=#REF!"),
        ("=A4294967294", 1, 0, U32_MAX, BIG, "=A4294967295"),
        ("=A2147483648", -2147483648, 0, U32_MAX, BIG, "=#REF!"),
        ("=A2147483649", -2147483648, 0, U32_MAX, BIG, "=A1"),
        ("=A1+B2", 0, 0, BIG, BIG, "=A1+B2"),
        ("=A1", 1, 1, 0, BIG, "=A1"),
        ("A1", 1, 1, BIG, BIG, "A1"),
    ],
)
def test_shift_formula_refs(formula, d_row, d_col, max_row, max_col, expected):
    assert tabrix.shift_formula_refs(formula, d_row, d_col, max_row, max_col) == expected


# ---- insertion and deletion ----


@pytest.mark.parametrize(
    "formula, cols, rows, expected",
    [
        ("=A5", None, [4], "=A6"),
        ("=A4", None, [4], "=A4"),
        ("=SUM(A1:A10)", None, [4], "=SUM(A1:A11)"),
        ("=SUM(A5:A10)", None, [4], "=SUM(A6:A11)"),
        ("=SUM(A1:A4)", None, [4], "=SUM(A1:A4)"),
        ("=SUM(A10:A1)", None, [4], "=SUM(A11:A1)"),  # endpoints move independently
        ("=A5", None, [4, 4], "=A7"),
        ("=A5", None, (4, 0), "=A7"),
        ("=$A$5", None, [0], "=$A$6"),
        ("=SUM($3:$5)", None, [0], "=SUM($4:$6)"),
        ("=SUM(B:C)", [1], None, "=SUM(C:D)"),
        ("=SUM(b$1:$c2)", [0], [0], "=SUM(C$2:$D3)"),
        ("=A5#", None, [0], "=A6#"),
        ("= sum( a5 )", None, [0], "= sum( A6 )"),
        ('="A5"&rate', [0], [0], '="A5"&rate'),
        ("=A0+1.5:2", [0], [0], "=A0+1.5:2"),  # unreadable endpoints stay
        ("=A5", [], [], "=A5"),
        ("A5", None, [0], "A5"),
        # Pushed past the last row or column: "#REF!" rather than wrapping to row 1.
        ("=A4294967295", None, [0], "=#REF!"),
        ("=A4294967294", None, [0], "=A4294967295"),
        ("=SUM(A1:A4294967295)", None, [5], "=SUM(#REF!)"),
        ("=SUM(1:4294967295)", None, [7], "=SUM(#REF!)"),
        ("=SUM(A:ZZZZZZZZ)", [3], None, "=SUM(#REF!)"),  # letters beyond 32 bits saturate
        ("=A4294967295", None, [U32_MAX], "=A4294967295"),
    ],
)
def test_adjust_refs_for_insertion(formula, cols, rows, expected):
    assert tabrix.adjust_refs_for_insertion(formula, cols, rows) == expected


def test_insertion_past_last_column():
    col = tabrix.index_to_col(4294967292)
    # 4294967293 is the last column a cell reference can name: one step further is off the grid.
    assert tabrix.adjust_refs_for_insertion(f"={col}1", [0]) == f"={tabrix.index_to_col(4294967293)}1"
    assert tabrix.adjust_refs_for_insertion(f"={col}1", [0, 0]) == "=#REF!"


@pytest.mark.parametrize(
    "formula, cols, rows, expected",
    [
        ("=A2", None, [1], "=#REF!"),
        ("=#REF!+A3", None, [1], "=#REF!+A2"),  # an earlier lost reference passes through
        ("=A3", None, [1], "=A2"),
        ("=A1", None, [1], "=A1"),
        ("=SUM(A1:A3)", None, [1], "=SUM(A1:A2)"),
        ("=SUM(A2:A2)", None, [1], "=SUM(#REF!)"),
        ("=SUM(A2:A5)", None, [1, 4, 1], "=SUM(A2:A3)"),  # both ends trimmed, duplicates ignored
        ("=SUM(A2:A9)", None, [3, 4, 5], "=SUM(A2:A6)"),  # deleted inside the range
        ("=SUM(A3:A5)", None, [2, 3, 4], "=SUM(#REF!)"),
        ("=$A$3", None, [0], "=A2"),
        ("=$A$1", None, [5], "=$A$1"),
        ("=SUM(B3:A1)", None, [0], "=SUM(A1:B2)"),
        ("=SUM(B3:A1)", None, [7], "=SUM(B3:A1)"),
        ("=SUM(B:C)", [1, 2], None, "=SUM(#REF!)"),
        ("=SUM(A:D)", [1, 2], None, "=SUM(A:B)"),
        ("=SUM($D:$B)", [0], None, "=SUM(A:C)"),
        ("=SUM(2:3)", None, [1, 2], "=SUM(#REF!)"),
        ("=SUM(5:2)", None, [0], "=SUM(1:4)"),
        ("=A5#", None, [4], "=#REF!#"),
        ("=C1+A1", [1], None, "=B1+A1"),
        ('="A5"&rate', [0], [0], '="A5"&rate'),
        ("=SUM(A1:A4294967295)", None, [0, 4294967294], "=SUM(A1:A4294967293)"),
        ("=A5", None, [], "=A5"),
    ],
)
def test_adjust_refs_for_deletion(formula, cols, rows, expected):
    assert tabrix.adjust_refs_for_deletion(formula, cols, rows) == expected


@pytest.mark.parametrize(
    "formula, cols, rows, expected",
    [
        ("=A2+A3", None, [1], "=#REF!+A3"),
        ("=SUM(A2:B5)", None, [1], "=SUM(#REF!:B5)"),
        ("=SUM(A1:B2)", None, [1], "=SUM(A1:#REF!)"),
        ("=SUM(A2:B2)", None, [1], "=SUM(#REF!)"),
        ("=SUM($A$1:$B$2)", [1], None, "=SUM($A$1:#REF!)"),
        ("=SUM(2:$5)", None, [1], "=SUM(#REF!:$5)"),
        ("=SUM(B:C)", [1, 2], None, "=SUM(#REF!)"),
        ("=SUM(A:C)", [2], None, "=SUM(A:#REF!)"),
        ("=A5#", None, [4], "=#REF!#"),
        ("=A3", None, [1], "=A3"),  # nothing moves
        ('="A5"&rate', [0], [4], '="A5"&rate'),
        ("=A0:A2", None, [1], "=A0:#REF!"),  # an unreadable endpoint counts as kept
    ],
)
def test_rewrite_refs_for_deletion(formula, cols, rows, expected):
    assert tabrix.rewrite_refs_for_deletion(formula, cols, rows) == expected


# ---- block moves ----

ROW = tabrix.adjust_refs_for_row_block_move
ROW_DATA = tabrix.adjust_refs_for_row_block_move_data_following
COL = tabrix.adjust_refs_for_column_block_move
COL_DATA = tabrix.adjust_refs_for_column_block_move_data_following


@pytest.mark.parametrize(
    "fn, formula, block, expected",
    [
        # Rows 2-3 move below row 6: 1->5, 2->6, 3->1, 4->2, 5->3, 6->4; 0 and 7 stay.
        (ROW, "=A2+A3+A4+A5+A6+A7", (1, 2, 5), "=A6+A7+A2+A3+A4+A5"),
        (ROW, "=A1+A8", (1, 2, 5), "=A1+A8"),
        # Rows 5-6 move up to row 2: 4->1, 5->2, 1->3, 2->4, 3->5.
        (ROW, "=A5+A2+$B$5", (4, 5, 1), "=A2+A4+$B$2"),
        (ROW, "=A5#", (4, 5, 1), "=A2#"),
        (ROW, "=SUM(A1:D5)", (4, 5, 1), "=SUM(A1:D5)"),
        (ROW_DATA, "=SUM(A1:D5)", (4, 5, 1), "=SUM(A1:D6)"),
        (ROW_DATA, "=SUM($D5:a$1)", (4, 5, 1), "=SUM($D1:A$6)"),  # low row to the first
        (ROW_DATA, "=SUM(A2:B3)", (1, 2, 5), "=SUM(A6:B7)"),
        (ROW_DATA, "=SUM(A9:B9)", (1, 2, 5), "=SUM(A9:B9)"),
        (ROW_DATA, "=SUM(B3:A2)", (7, 8, 9), "=SUM(B3:A2)"),  # unchanged box: not normalised
        (ROW, "=SUM(2:3)", (1, 2, 5), "=SUM(6:7)"),
        (ROW, "=SUM($2:3)", (1, 2, 5), "=SUM($6:7)"),
        (ROW, "=SUM(A:C)", (1, 2, 5), "=SUM(A:C)"),
        (ROW, "=SUM(1:4294967295)", (1, 2, 5), "=SUM(1:4294967295)"),
        (ROW, "=SUM(3:4294967295)", (0, 0, 4294967294), "=SUM(2:4294967294)"),
        (ROW, "=A4294967295", (0, 9, 4294967285), "=A4294967285"),
        (COL, "=A1+B1+C1+D1", (0, 0, 2), "=C1+A1+B1+D1"),
        (COL, "=SUM(A:B)", (0, 0, 2), "=SUM(A:C)"),
        (COL, "=SUM($B:$A)", (0, 0, 2), "=SUM($A:$C)"),
        (COL, "=SUM(2:3)", (0, 0, 2), "=SUM(2:3)"),
        (COL, "=SUM(A1:B2)", (0, 0, 2), "=SUM(A1:B2)"),
        (COL_DATA, "=SUM(A1:B2)", (0, 0, 2), "=SUM(A1:C2)"),
        (COL_DATA, "=SUM(A$2:b1)", (0, 0, 2), "=SUM(A$2:C1)"),
        # No move: same place, reversed block, or a block that leaves the grid.
        (ROW, "=A2", (1, 2, 1), "=A2"),
        (ROW, "=A2", (2, 1, 5), "=A2"),
        (ROW, "=A2", (1, 2, 4294967294), "=A2"),
        (ROW, "=A2", (0, U32_MAX, 1), "=A2"),
        (COL, "A1", (0, 0, 2), "A1"),
        (ROW, '="A2"&rate&A1', (0, 1, 5), '="A2"&rate&A6'),
    ],
)
def test_block_moves(fn, formula, block, expected):
    assert fn(formula, *block) == expected


# ---- arguments ----


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: tabrix.adjust_refs_for_deletion("=A1", "A"), TypeError,
         "argument 'deleted_cols': a str is not accepted as a sequence"),
        (lambda: tabrix.adjust_refs_for_insertion("=A1", None, "1"), TypeError,
         "argument 'inserted_rows': a str is not accepted as a sequence"),
        (lambda: tabrix.rewrite_refs_for_deletion("=A1", [1, "2"]), TypeError,
         "argument 'deleted_cols': 'str' object cannot be interpreted as an integer"),
        (lambda: tabrix.adjust_refs_for_deletion("=A1", 5), TypeError,
         "argument 'deleted_cols': 'int' object is not a sequence"),
        (lambda: tabrix.adjust_refs_for_deletion("=A1", [-1]), OverflowError,
         "argument 'deleted_cols': value of 32-bit unsigned integer out of range"),
        (lambda: tabrix.adjust_refs_for_insertion("=A1", [2**32]), OverflowError,
         "argument 'inserted_cols': value of 32-bit unsigned integer out of range"),
        (lambda: tabrix.adjust_refs_for_row_block_move("=A1", -1, 0, 0), OverflowError,
         "argument 'src_start': value of 32-bit unsigned integer out of range"),
        (lambda: tabrix.adjust_refs_for_column_block_move("=A1", 0, 2**32, 0), OverflowError,
         "argument 'src_end': value of 32-bit unsigned integer out of range"),
        (lambda: tabrix.adjust_refs_for_row_block_move("=A1", 0, 0), TypeError,
         "adjust_refs_for_row_block_move() missing required argument 'final_start' (pos 4)"),
        (lambda: tabrix.shift_formula_refs("=A1", 2**31, 0, 1, 1), OverflowError,
         "argument 'd_row': value of 32-bit signed integer out of range"),
        (lambda: tabrix.shift_formula_refs("=A1", 0, -(2**31) - 1, 1, 1), OverflowError,
         "argument 'd_col': value of 32-bit signed integer out of range"),
        (lambda: tabrix.shift_formula_refs("=A1", 0, 0, -1, 1), OverflowError,
         "argument 'max_row': value of 32-bit unsigned integer out of range"),
        (lambda: tabrix.shift_formula_refs("=A1", "1", 0, 1, 1), TypeError,
         "argument 'd_row': 'str' object cannot be interpreted as an integer"),
        (lambda: tabrix.extract_refs(None), TypeError,
         "argument 'formula': 'NoneType' object is not an instance of 'str'"),
        (lambda: tabrix.extract_refs(b"=A1"), TypeError,
         "argument 'formula': 'bytes' object is not an instance of 'str'"),
        (lambda: tabrix.extract_refs(formula="=A1", extra=1), TypeError,
         "extract_refs() got an unexpected keyword argument 'extra'"),
    ],
)
def test_argument_errors(call, error, message):
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        call()


def test_argument_error_names_the_parameter():
    with pytest.raises(TypeError, match="argument 'deleted_cols'"):
        tabrix.adjust_refs_for_deletion("=A1", deleted_cols="A")
    with pytest.raises(TypeError, match="argument 'd_row'"):
        tabrix.shift_formula_refs("=A1", 1.5, 0, 1, 1)


def test_keywords_and_extreme_values():
    assert tabrix.adjust_refs_for_insertion(formula="=A1", inserted_rows=(0,)) == "=A2"
    assert tabrix.adjust_refs_for_deletion("=B1", deleted_cols=range(1)) == "=A1"
    assert tabrix.adjust_refs_for_row_block_move(formula="=A1", src_start=0, src_end=0, final_start=1) == "=A2"
    assert tabrix.shift_formula_refs("=A1", d_row=-(2**31), d_col=2**31 - 1, max_row=U32_MAX, max_col=U32_MAX) == "=#REF!"


def test_lone_surrogates_pass_through():
    formula = "=A1&'\ud800'&\"\udfff\""
    assert tabrix.shift_formula_refs(formula, 1, 0, BIG, BIG) == "=A2&'\ud800'&\"\udfff\""
    assert tabrix.adjust_refs_for_insertion(formula, None, [0]) == "=A2&'\ud800'&\"\udfff\""
    assert refs(formula) == [(1, 3, "A1", "cell", ["A1"])]
    assert tabrix.adjust_refs_for_deletion("=\ud800+A1", [0]) == "=\ud800+A1"  # lexer rejects


def test_long_formula_runs_in_linear_time():
    formula = "=" + "+".join(f'SUM(A{i}:B{i + 3})*$C${i}+rate&"x"' for i in range(1, 30000))
    assert len(formula) > 1_000_000
    calls = [
        lambda: tabrix.extract_refs(formula),
        lambda: tabrix.shift_formula_refs(formula, 1, 1, BIG, BIG),
        lambda: tabrix.adjust_refs_for_insertion(formula, [0], [0]),
        lambda: tabrix.adjust_refs_for_deletion(formula, [1], list(range(0, 100000, 2))),
        lambda: tabrix.rewrite_refs_for_deletion(formula, [1], [5]),
        lambda: tabrix.adjust_refs_for_row_block_move_data_following(formula, 3, 9, 100),
    ]
    for call in calls:
        start = time.perf_counter()
        call()
        assert time.perf_counter() - start < 5  # quadratic work would take minutes


# ---- properties ----

index = st.integers(min_value=0, max_value=40)


def cell_text(col, row):
    return tabrix.cell_id(row, col)


# References written the way deletion writes them: upper case, no markers, ranges top-left
# first. Insertion followed by deletion of the inserted rows must give them back exactly.
canonical_ref = st.one_of(
    st.builds(cell_text, index, index),
    st.builds(
        lambda c0, c1, r0, r1: f"{cell_text(min(c0, c1), min(r0, r1))}:{cell_text(max(c0, c1), max(r0, r1))}",
        index, index, index, index,
    ),
    st.builds(lambda a, b: f"{min(a, b) + 1}:{max(a, b) + 1}", index, index),
    st.builds(lambda a, b: f"{tabrix.index_to_col(min(a, b))}:{tabrix.index_to_col(max(a, b))}", index, index),
    st.sampled_from(['rate', '"B7"', "1.5", "SUM(1)"]),
)
canonical_formula = st.lists(canonical_ref, min_size=1, max_size=6).map(lambda parts: "=" + "+".join(parts))

any_ref = st.one_of(
    canonical_ref,
    st.builds(lambda c, r: f"${cell_text(c, r)}", index, index),
    st.sampled_from(["$A$1:b2", "a1#", "$3:$1", "$C:a", "A0", "é", "'x", "!"]),
)
any_formula = st.lists(any_ref, max_size=6).map(lambda parts: "=" + "+".join(parts))
any_text = st.one_of(any_formula, st.text(max_size=30))


def inserted_positions(points):
    """Where rows inserted before `points` sit after the insertion."""
    return [p + k for k, p in enumerate(sorted(points))]


@settings(max_examples=300, deadline=None)
@given(canonical_formula, st.lists(index, max_size=5), st.lists(index, max_size=5))
def test_insertion_then_deletion_restores(formula, cols, rows):
    inserted = tabrix.adjust_refs_for_insertion(formula, cols, rows)
    restored = tabrix.adjust_refs_for_deletion(inserted, inserted_positions(cols), inserted_positions(rows))
    assert restored == formula


@settings(max_examples=300, deadline=None)
@given(any_text, index, index)
def test_no_change_returns_input(text, a, b):
    for fn in (tabrix.adjust_refs_for_insertion, tabrix.adjust_refs_for_deletion, tabrix.rewrite_refs_for_deletion):
        assert fn(text) == text
        assert fn(text, [], ()) == text
    assert tabrix.shift_formula_refs(text, 0, 0, BIG, BIG) == text
    for fn in (ROW, ROW_DATA, COL, COL_DATA):
        assert fn(text, a, a + b, a) == text  # the block lands where it is
        assert fn(text, a + b + 1, a, 0) == text  # reversed block


@settings(max_examples=300, deadline=None)
@given(any_formula, st.integers(-5, 5), st.integers(-5, 5))
def test_shift_there_and_back(formula, d_row, d_col):
    moved = tabrix.shift_formula_refs(formula, d_row, d_col, BIG, BIG)
    if "#REF!" not in moved:
        back = tabrix.shift_formula_refs(moved, -d_row, -d_col, BIG, BIG)
        assert back.upper() == formula.upper()


cells_formula = st.lists(st.builds(cell_text, index, index), min_size=1, max_size=6).map(
    lambda parts: "=" + "+".join(parts)
)


@settings(max_examples=300, deadline=None)
@given(cells_formula, index, st.integers(0, 5), index)
def test_block_move_there_and_back(formula, start, extra, final):
    for fn in (ROW, COL, ROW_DATA, COL_DATA):
        moved = fn(formula, start, start + extra, final)
        assert fn(moved, final, final + extra, start) == formula
