"""Types of the extension module `tabrix`.

The dict shapes below exist only for type checkers (`typing.type_check_only`): import them
under `if TYPE_CHECKING:` or in annotations, e.g. `def show(info: tabrix.FunctionInfo) -> str`.
Each entry mirrors a docstring of the module; a method added to the module gets its line here,
next to its kin.
"""

import os
from collections.abc import Callable, Mapping, Sequence
from typing import (
    Any,
    Literal,
    Protocol,
    SupportsFloat,
    SupportsIndex,
    TypedDict,
    final,
    overload,
    type_check_only,
)

from typing_extensions import TypeAlias

__version__: str
__all__ = [
    "Sheet",
    "evaluate",
    "extract_refs",
    "formula_tokens",
    "rewrite_refs_for_deletion",
    "adjust_refs_for_deletion",
    "adjust_refs_for_insertion",
    "adjust_refs_for_column_block_move",
    "adjust_refs_for_column_block_move_data_following",
    "adjust_refs_for_row_block_move",
    "adjust_refs_for_row_block_move_data_following",
    "shift_formula_refs",
    "parse_range",
    "is_unbounded_range",
    "parse_cell_id",
    "col_to_index",
    "index_to_col",
    "cell_id",
    "list_functions",
    "signature_help",
    "to_python",
]

# ---------------------------------------------------------------------------------------------
# Values

@type_check_only
class CustomValue(TypedDict):
    """A value of a registered custom type: its tag and its data text."""

    type_tag: str
    data: str

# A computed value as the typed readers give it: numbers with no fraction below 2**53 are
# int, other numbers float, texts and error texts ("#DIV/0!") str, an empty cell None.
TypedValue: TypeAlias = int | float | str | bool | CustomValue | None

# The typed inputs of Sheet.set_cells_typed, one shape per "kind".
@type_check_only
class RawPayload(TypedDict):
    kind: Literal["raw"]
    value: str

@type_check_only
class EmptyPayload(TypedDict):
    kind: Literal["empty"]

@type_check_only
class StringPayload(TypedDict):
    kind: Literal["string"]
    value: str

@type_check_only
class NumberPayload(TypedDict):
    kind: Literal["number"]
    value: SupportsFloat | SupportsIndex

@type_check_only
class BooleanPayload(TypedDict):
    kind: Literal["boolean"]
    value: bool

@type_check_only
class CustomPayload(TypedDict):
    kind: Literal["custom"]
    type_tag: str
    data: str

Payload: TypeAlias = (
    RawPayload | EmptyPayload | StringPayload | NumberPayload | BooleanPayload | CustomPayload
)

# ---------------------------------------------------------------------------------------------
# Addresses

@type_check_only
class CellCoord(TypedDict):
    row: int
    col: int

@type_check_only
class ParsedRange(TypedDict):
    start: CellCoord
    end_col: int
    end_row: int | None
    unbounded: bool
    normalized: str

@type_check_only
class EditSummary(TypedDict):
    cells_moved: int
    cells_removed: int
    formulas_rewritten: int

@type_check_only
class SpillSize(TypedDict):
    rows: int
    cols: int

# ---------------------------------------------------------------------------------------------
# Editor shapes. Offsets count characters of the whole formula, the leading "=" being 0.

RefKind: TypeAlias = Literal["cell", "range", "whole_column", "whole_row", "name", "spill"]
TokenKind: TypeAlias = Literal[
    "number",
    "string",
    "boolean",
    "cell_ref",
    "range",
    "name",
    "function",
    "operator",
    "paren",
    "comma",
    "whitespace",
    "unknown",
    "error",
]

@type_check_only
class FormulaRef(TypedDict):
    start: int
    end: int
    text: str
    kind: RefKind
    cells: list[str]

@type_check_only
class TokenSpan(TypedDict):
    start: int
    end: int
    kind: TokenKind

@type_check_only
class ParamInfo(TypedDict):
    name: str
    optional: bool
    description: str

@type_check_only
class ExampleInfo(TypedDict):
    formula: str
    result: str

@type_check_only
class FunctionInfo(TypedDict):
    name: str
    aliases: list[str]
    category: str
    params: list[ParamInfo]
    variadic: ParamInfo | None
    description: str
    examples: list[ExampleInfo]

@type_check_only
class SignatureHelp(TypedDict):
    function: FunctionInfo
    active_param: int

@type_check_only
class CompletionItem(TypedDict):
    kind: Literal["function", "name"]
    label: str
    insert: str
    detail: str | None
    documentation: str | None

@type_check_only
class CompletionList(TypedDict):
    replace_start: int
    replace_end: int
    items: list[CompletionItem]

# ---------------------------------------------------------------------------------------------
# Extensions

# A custom function receives its arguments flattened into one list and may return anything:
# None is an empty cell, a bool, number, str or custom value dict that value, anything else
# its str(). An exception becomes the cell's error text "ExceptionType: message".
CustomFunction: TypeAlias = Callable[[list[TypedValue]], object]

@type_check_only
class TypeHandler(Protocol):
    """A custom value type: `type_tag` is required; parse_literal, parse_with, display,
    edit_repr, binary_op, compare and as_number are optional methods looked up by name."""

    @property
    def type_tag(self) -> str: ...

# ---------------------------------------------------------------------------------------------
# The module

class PanicException(BaseException):
    """An internal invariant of the engine was violated; no ordinary input reaches this."""

@final
class Sheet:
    def __init__(self) -> None: ...
    # Cells and values
    def set_cells(self, changes: Sequence[tuple[str, str]]) -> None: ...
    def set_cells_typed(self, changes: Sequence[tuple[str, Payload]]) -> None: ...
    def get(self, cell_id: str) -> str | None: ...
    def get_typed(self, cell_id: str) -> TypedValue: ...
    # Cells with a value of their own first, then the cells spills wrote, spill by spill.
    def get_all(self) -> dict[str, str]: ...
    def get_all_typed(self) -> dict[str, TypedValue]: ...
    # Spills
    def get_array(self, cell_id: str) -> list[list[str]] | None: ...
    def get_array_typed(self, cell_id: str) -> list[list[TypedValue]] | None: ...
    def spill_at(self, cell_id: str) -> SpillSize | None: ...
    def owner_of(self, cell_id: str) -> str | None: ...
    # Names
    def names(self) -> dict[str, str]: ...
    def get_name(self, name: str) -> str | None: ...
    def set_name(self, name: str, definition: str) -> None: ...
    def remove_name(self, name: str) -> None: ...
    # Pins
    def pin_value(self, cell_id: str, rows: Sequence[Sequence[str]]) -> None: ...
    def unpin_value(self, cell_id: str) -> None: ...
    def is_pinned(self, cell_id: str) -> bool: ...
    def pinned_cells(self) -> list[str]: ...
    # Reading blocks and recalculating on demand
    def get_range(self, range: str, typed: bool = False) -> list[list[Any]]: ...
    def recalculate(self) -> None: ...
    # Extensions
    def register_type(self, handler: TypeHandler) -> None: ...
    def register_function(self, name: str, func: CustomFunction) -> None: ...
    def try_parse(self, type_tag: str, raw: str, options: str) -> CustomValue | None: ...
    # Packs (present when built in)
    def register_datetime(self) -> None: ...
    def register_url(self) -> None: ...
    def register_standard(self) -> None: ...
    # Editor help with this sheet's functions and names
    def list_functions(self) -> list[FunctionInfo]: ...
    def signature_help(self, formula: str, cursor: int) -> SignatureHelp | None: ...
    def complete(self, formula: str, cursor: int) -> CompletionList: ...
    # Stored inputs, the saved form and copies
    def get_input(self, cell_id: str) -> str | Payload | None: ...
    def inputs(self) -> dict[str, str | Payload]: ...
    def to_dict(self) -> dict[str, object]: ...
    def load_dict(self, d: dict[str, object]) -> None: ...
    def save(self, path: str | os.PathLike[str]) -> None: ...
    def load(self, path: str | os.PathLike[str]) -> None: ...
    def __reduce__(self) -> tuple[type[Sheet], tuple[()], dict[str, object]]: ...
    def __setstate__(self, state: dict[str, object]) -> None: ...
    def __copy__(self) -> Sheet: ...
    def __deepcopy__(self, memo: object) -> Sheet: ...
    # Structural edits; a column is a number from 1 or its letters
    def insert_rows(self, at: int, count: int) -> EditSummary: ...
    def delete_rows(self, at: int, count: int) -> EditSummary: ...
    def insert_cols(self, at: int | str, count: int) -> EditSummary: ...
    def delete_cols(self, at: int | str, count: int) -> EditSummary: ...
    def move_rows(self, start: int, count: int, to: int) -> EditSummary: ...
    def move_cols(self, start: int | str, count: int, to: int | str) -> EditSummary: ...
    def copy_range(self, source: str, target: str) -> EditSummary: ...
    # Scenario runs: one row of outputs per scenario, texts or (typed=True) typed values
    @overload
    def what_if(
        self,
        inputs: Mapping[str, Sequence[str]],
        outputs: Sequence[str],
        typed: Literal[False] = False,
        processes: int = 1,
    ) -> list[list[str | None]]: ...
    @overload
    def what_if(
        self,
        inputs: Mapping[str, Sequence[str]],
        outputs: Sequence[str],
        typed: bool,
        processes: int = 1,
    ) -> list[list[TypedValue]]: ...

# One-shot evaluation and reference rewriting
def evaluate(formula: str) -> str | None: ...
def extract_refs(formula: str) -> list[FormulaRef]: ...
def formula_tokens(formula: str) -> list[TokenSpan]: ...
def rewrite_refs_for_deletion(
    formula: str,
    deleted_cols: Sequence[int] | None = None,
    deleted_rows: Sequence[int] | None = None,
) -> str: ...
def adjust_refs_for_deletion(
    formula: str,
    deleted_cols: Sequence[int] | None = None,
    deleted_rows: Sequence[int] | None = None,
) -> str: ...
def adjust_refs_for_insertion(
    formula: str,
    inserted_cols: Sequence[int] | None = None,
    inserted_rows: Sequence[int] | None = None,
) -> str: ...
def adjust_refs_for_column_block_move(
    formula: str, src_start: int, src_end: int, final_start: int
) -> str: ...
def adjust_refs_for_column_block_move_data_following(
    formula: str, src_start: int, src_end: int, final_start: int
) -> str: ...
def adjust_refs_for_row_block_move(
    formula: str, src_start: int, src_end: int, final_start: int
) -> str: ...
def adjust_refs_for_row_block_move_data_following(
    formula: str, src_start: int, src_end: int, final_start: int
) -> str: ...
def shift_formula_refs(formula: str, d_row: int, d_col: int, max_row: int, max_col: int) -> str: ...

# Addresses
def parse_range(input: str) -> ParsedRange: ...
def is_unbounded_range(input: str) -> bool: ...
def parse_cell_id(input: str) -> CellCoord: ...
def col_to_index(letters: str) -> int: ...
def index_to_col(index: int) -> str: ...
def cell_id(row: int, col: int) -> str: ...

# The function catalog
def list_functions() -> list[FunctionInfo]: ...
def signature_help(formula: str, cursor: int) -> SignatureHelp | None: ...

# Typed values as Python values: date/time pack values as datetime objects, others unchanged
def to_python(value: Any) -> Any: ...
