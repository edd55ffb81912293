"""Module frame and the six address functions."""
import gc
import importlib.metadata
import inspect
import re

import pytest

import tabrix


# The module's contents in their order, then the functions added beside them.
EXPORTED = [
    "Sheet", "evaluate", "extract_refs", "formula_tokens", "rewrite_refs_for_deletion",
    "adjust_refs_for_deletion", "adjust_refs_for_insertion",
    "adjust_refs_for_column_block_move", "adjust_refs_for_column_block_move_data_following",
    "adjust_refs_for_row_block_move", "adjust_refs_for_row_block_move_data_following",
    "shift_formula_refs", "parse_range", "is_unbounded_range", "parse_cell_id", "col_to_index",
    "index_to_col", "cell_id", "list_functions", "signature_help",
]
ADDED = {"to_python"}


def test_module_frame():
    assert tabrix.__doc__ == "Python module exported as `tabrix`."
    assert tabrix.__version__ == importlib.metadata.version("tabrix")
    assert tabrix.__all__[:len(EXPORTED)] == EXPORTED
    added = tabrix.__all__[len(EXPORTED):]
    assert ADDED <= set(added) and len(set(added)) == len(added)
    for name in tabrix.__all__:
        assert hasattr(tabrix, name)
    assert issubclass(tabrix.PanicException, BaseException)
    assert not issubclass(tabrix.PanicException, Exception)
    assert "PanicException" not in tabrix.__all__


def test_module_state_is_seen_by_the_collector():
    referents = gc.get_referents(tabrix)
    assert tabrix.PanicException in referents
    assert "row" in referents  # an interned result key


@pytest.mark.parametrize("func, params", [
    (tabrix.cell_id, ["row", "col"]),
    (tabrix.parse_range, ["input"]),
    (tabrix.col_to_index, ["letters"]),
    (tabrix.index_to_col, ["index"]),
])
def test_text_signatures(func, params):
    assert list(inspect.signature(func).parameters) == params


def public_callables():
    sheet = tabrix.Sheet()
    # Functions written in Python (to_python) bind their arguments as Python does.
    funcs = [getattr(tabrix, name) for name in tabrix.__all__
             if name != "Sheet" and not inspect.isfunction(getattr(tabrix, name))]
    return funcs + [getattr(sheet, name) for name in dir(tabrix.Sheet) if not name.startswith("_")]


@pytest.mark.parametrize("func", public_callables(), ids=lambda f: f.__name__)
def test_signature_names_what_the_parser_binds(func):
    """The text signature and the argument parser agree on names, order and defaults.

    A bare object() converts to nothing, so a probe with arguments fails; the message tells
    which check of the parser stopped it.
    """
    params = list(inspect.signature(func).parameters.values())
    names = [p.name for p in params]
    required = [p.name for p in params if p.default is inspect.Parameter.empty]
    assert names[:len(required)] == required  # required parameters come first

    def failure(*args, **kwargs):
        try:
            func(*args, **kwargs)
        except (TypeError, ValueError) as e:
            return str(e)
        return ""

    name = func.__name__
    for param in names:
        assert "unexpected keyword" not in failure(**{param: object()})
    assert failure(zz_unknown=1) == f"{name}() got an unexpected keyword argument 'zz_unknown'"
    too_many = len(names) + 1
    assert failure(*[object()] * too_many).startswith(f"{name}() takes at most {len(names)} argument")
    for given, missing in enumerate(required):
        assert failure(*[object()] * given) == (
            f"{name}() missing required argument '{missing}' (pos {given + 1})")
    assert "missing required" not in failure(*[object()] * len(required))


def test_result_keys_are_shared_interned_strings():
    first, second = tabrix.parse_cell_id("A1"), tabrix.parse_cell_id("B2")
    for a, b in zip(first, second):
        assert a is b
    assert list(first) == ["row", "col"]


@pytest.mark.parametrize("call, expected", [
    (lambda: tabrix.cell_id(0, 0), "A1"),
    (lambda: tabrix.cell_id(11, 1), "B12"),
    (lambda: tabrix.cell_id(row=0, col=26), "AA1"),
    (lambda: tabrix.index_to_col(0), "A"),
    (lambda: tabrix.index_to_col(25), "Z"),
    (lambda: tabrix.index_to_col(index=26), "AA"),
    (lambda: tabrix.col_to_index("aa"), 26),
    (lambda: tabrix.col_to_index("MWLQKWU"), 4294967294),
    (lambda: tabrix.parse_cell_id("b12"), {"row": 11, "col": 1}),
    (lambda: tabrix.parse_range("A:C"),
     {"start": {"row": 0, "col": 0}, "end_col": 2, "end_row": None, "unbounded": True,
      "normalized": "A:C"}),
    (lambda: tabrix.parse_range(input="b5:a1"),
     {"start": {"row": 0, "col": 0}, "end_col": 1, "end_row": 4, "unbounded": False,
      "normalized": "B5:A1"}),
    (lambda: tabrix.is_unbounded_range("A2:B"), True),
    (lambda: tabrix.is_unbounded_range("A1:B2"), False),
    (lambda: tabrix.is_unbounded_range("not a range"), False),
])
def test_results(call, expected):
    assert call() == expected


@pytest.mark.parametrize("call, exc, text", [
    (lambda: tabrix.col_to_index(""), ValueError, 'InvalidColumn: ""'),
    (lambda: tabrix.col_to_index("A\u0301"), ValueError, 'InvalidColumn: "A\\u{301}"'),
    (lambda: tabrix.parse_range("A1"), ValueError,
     "UnknownShape: input does not match any supported range form"),
    (lambda: tabrix.parse_range(""), ValueError, "Empty: range string is empty"),
    (lambda: tabrix.parse_cell_id("A0"), ValueError, 'InvalidRow: "0"'),
    (lambda: tabrix.cell_id(-1, 0), OverflowError,
     "argument 'row': value of 32-bit unsigned integer out of range"),
    (lambda: tabrix.cell_id(0, 2**32), OverflowError,
     "argument 'col': value of 32-bit unsigned integer out of range"),
    (lambda: tabrix.index_to_col(2**70), OverflowError,
     "argument 'index': value of 32-bit unsigned integer out of range"),
    (lambda: tabrix.cell_id("0", 0), TypeError,
     "argument 'row': 'str' object cannot be interpreted as an integer"),
    (lambda: tabrix.cell_id(0, 1.5), TypeError,
     "argument 'col': 'float' object cannot be interpreted as an integer"),
    (lambda: tabrix.parse_range(5), TypeError,
     "argument 'input': 'int' object is not an instance of 'str'"),
    (lambda: tabrix.cell_id(0), TypeError, "cell_id() missing required argument 'col' (pos 2)"),
    (lambda: tabrix.cell_id(0, 0, 0), TypeError, "cell_id() takes at most 2 arguments (3 given)"),
    (lambda: tabrix.cell_id(0, row=0), TypeError,
     "cell_id() got multiple values for argument 'row'"),
    (lambda: tabrix.cell_id(0, colx=0), TypeError,
     "cell_id() got an unexpected keyword argument 'colx'"),
])
def test_errors(call, exc, text):
    with pytest.raises(exc, match=f"^{re.escape(text)}$"):
        call()


def test_int_subclasses_and_index_objects():
    class Idx:
        def __index__(self):
            return 3

    assert tabrix.cell_id(Idx(), True) == "B4"

    class Bad:
        def __index__(self):
            raise KeyError("boom")

    with pytest.raises(KeyError, match="boom"):
        tabrix.cell_id(Bad(), 0)
