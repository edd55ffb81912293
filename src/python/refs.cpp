// The module-level reference functions: `extract_refs` and the rewriters for copy/paste,
// row/column insertion and deletion, and block moves. Each converts its arguments, calls one
// engine operation and converts the result; none raises for a str formula.
#include <array>

#include "core/refs.h"
#include "python/args.h"
#include "python/module.h"
#include "python/tables.h"

namespace tabrix::py {
namespace {

using ExtractRefsSig = Signature<"extract_refs(formula)">;
using RewriteForDeletionSig =
    Signature<"rewrite_refs_for_deletion(formula, deleted_cols=None, deleted_rows=None)">;
using AdjustForDeletionSig =
    Signature<"adjust_refs_for_deletion(formula, deleted_cols=None, deleted_rows=None)">;
using AdjustForInsertionSig =
    Signature<"adjust_refs_for_insertion(formula, inserted_cols=None, inserted_rows=None)">;
using ColumnMoveSig =
    Signature<"adjust_refs_for_column_block_move(formula, src_start, src_end, final_start)">;
using ColumnMoveDataSig = Signature<
    "adjust_refs_for_column_block_move_data_following(formula, src_start, src_end, "
    "final_start)">;
using RowMoveSig =
    Signature<"adjust_refs_for_row_block_move(formula, src_start, src_end, final_start)">;
using RowMoveDataSig = Signature<
    "adjust_refs_for_row_block_move_data_following(formula, src_start, src_end, final_start)">;
using ShiftSig = Signature<"shift_formula_refs(formula, d_row, d_col, max_row, max_col)">;

// An optional list parameter: None or omitted means no entries.
bool to_index_list(Arg arg, std::vector<uint32_t>& out) {
  // obj is null when the parameter was omitted; that and None both leave out unchanged, here the
  // empty list of a fresh Deletion.
  if (!arg.obj || arg.obj == Py_None) return true;
  // On failure to_u32_list has already set the exception, and out keeps its previous contents.
  auto list = to_u32_list(arg);
  if (!list) return false;
  out = std::move(*list);
  return true;
}

// ---- extract_refs ----

Ref cells_to_py(const std::vector<CellCoord>& cells) {
  // The list is created at full length and filled through PyList_SET_ITEM, which steals each id.
  // When an id fails, dropping the list frees the ids already stored; the slots still null are
  // tolerated when the list is freed.
  Ref list = Ref::steal(PyList_New(Py_ssize_t(cells.size())));
  if (!list) return list;
  for (size_t i = 0; i < cells.size(); ++i) {
    PyObject* id = new_str(range::format_cell_id(cells[i].row, cells[i].col));
    if (!id) return Ref();
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), id);  // steals
  }
  return list;
}

// The reference dict; the kind is the module's interned text.
Ref ref_to_py(const FormulaRef& ref, const ModuleState& state) {
  // Each value is a temporary Ref whose pointer set_item receives; a failed conversion reaches
  // set_item as null with its error already set, so the chain stops there. The kind text is
  // borrowed from the module state, indexed by ref.kind, and needs ref.kind to be at most Spill.
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return dict;
  PyObject* d = dict.get();
  if (!set_item(d, state, Key::Start, Ref::steal(PyLong_FromSize_t(ref.start)).get()) ||
      !set_item(d, state, Key::End, Ref::steal(PyLong_FromSize_t(ref.end)).get()) ||
      !set_item(d, state, Key::Text, Ref::steal(new_text(ref.text)).get()) ||
      !set_item(d, state, Key::Kind, state.ref_kinds[size_t(ref.kind)]) ||
      !set_item(d, state, Key::Cells, cells_to_py(ref.cells).get()))
    return Ref();
  return dict;
}

// The module state is looked up once per call, after the arguments are converted, so a cleared
// module fails before any extraction or allocation.
PyObject* extract_refs_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  Args<ExtractRefsSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto formula = to_formula(a[0]);
  if (!formula) return nullptr;
  const ModuleState* state = live_state();
  if (!state) return nullptr;
  std::vector<FormulaRef> found = refs::extract_refs(formula->text);
  Ref list = Ref::steal(PyList_New(Py_ssize_t(found.size())));
  if (!list) return nullptr;
  // A failed item ends the loop; dropping the list releases the dicts stored so far.
  for (size_t i = 0; i < found.size(); ++i) {
    Ref item = ref_to_py(found[i], *state);
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), item.release());
  }
  return list.release();
}

// ---- Insertion and deletion ----

using DeletionRewriter = std::string (*)(std::string_view, const Deletion&);

// (formula, cols=None, rows=None) -> str
template <class Sig, DeletionRewriter Rewrite>
PyObject* deletion_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  // One body shared by the three deletion and insertion rewriters: the columns come from argument
  // 1 and the rows from argument 2, in the order of Sig. Insertion reuses the Deletion struct, so
  // inserted_cols=[2, 2] gives d.cols {2, 2}, which inserts two columns before index 2.
  Args<Sig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto formula = to_formula(a[0]);
  if (!formula) return nullptr;
  Deletion d;
  if (!to_index_list(a[1], d.cols) || !to_index_list(a[2], d.rows)) return nullptr;
  // A failed conversion of the rewritten text returns null with its error set.
  return new_text(Rewrite(formula->text, d));
}

// ---- Block moves ----

using MoveRewriter = std::string (*)(std::string_view, uint32_t, uint32_t, uint32_t);

// (formula, src_start, src_end, final_start) -> str
template <class Sig, MoveRewriter Rewrite>
PyObject* move_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  // The indices are converted in order; the first that fails raises, and the later ones are not
  // examined.
  Args<Sig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto formula = to_formula(a[0]);
  if (!formula) return nullptr;
  auto src_start = to_u32(a[1]);
  if (!src_start) return nullptr;
  auto src_end = to_u32(a[2]);
  if (!src_end) return nullptr;
  auto final_start = to_u32(a[3]);
  if (!final_start) return nullptr;
  return new_text(Rewrite(formula->text, *src_start, *src_end, *final_start));
}

// ---- Copy/paste ----

PyObject* shift_formula_refs_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kw) {
  // The row and column deltas are signed, so a paste may move references up or to the left; the
  // bounds are unsigned.
  Args<ShiftSig> a;
  if (!a.bind(args, nargs, kw)) return nullptr;
  auto formula = to_formula(a[0]);
  if (!formula) return nullptr;
  auto d_row = to_i32(a[1]);
  if (!d_row) return nullptr;
  auto d_col = to_i32(a[2]);
  if (!d_col) return nullptr;
  auto max_row = to_u32(a[3]);
  if (!max_row) return nullptr;
  auto max_col = to_u32(a[4]);
  if (!max_col) return nullptr;
  return new_text(refs::shift_formula_refs(formula->text, *d_row, *d_col, *max_row, *max_col));
}

// Expands to adjacent string literals, so each docstring is one literal, and the Body template
// argument of method is a single text known at compile time.
#define TABRIX_MOVE_DOC(what)                                    \
  "Rewrite the references of a formula after the block of " what \
  " src_start..src_end\n"                                        \
  "(0-based, inclusive) moved so that its first one lands at final_start."
// Joined to TABRIX_MOVE_DOC by literal concatenation in the two data-following entries.
#define TABRIX_DATA_FOLLOWING \
  "\nBounded ranges follow their data too (for named-range definitions)."

}  // namespace

// A null entry ends the table.
PyMethodDef kExtractFunctions[] = {
    method<extract_refs_impl, ExtractRefsSig,
           "The references of a formula, in source order, as dicts with \"start\", \"end\"\n"
           "(character offsets, \"=\" being 0), \"text\", \"kind\" (\"cell\", \"range\",\n"
           "\"whole_column\", \"whole_row\", \"name\", \"spill\") and \"cells\" (cell ids).">(),
    {nullptr, nullptr, 0, nullptr},
};

// Each entry is a template instance that fixes one signature and one engine rewriter; the null
// entry ends the table.
PyMethodDef kRewriteFunctions[] = {
    method<deletion_impl<RewriteForDeletionSig, refs::rewrite_refs_for_deletion>,
           RewriteForDeletionSig,
           "Replace the parts of references that point into deleted columns or rows (0-based)\n"
           "with \"#REF!\"; nothing moves.">(),
    method<deletion_impl<AdjustForDeletionSig, refs::adjust_refs_for_deletion>,
           AdjustForDeletionSig,
           "Rewrite references for deleted columns and rows (0-based): shift them, trim ranges,\n"
           "and turn references with no surviving cell into \"#REF!\".">(),
    method<deletion_impl<AdjustForInsertionSig, refs::adjust_refs_for_insertion>,
           AdjustForInsertionSig,
           "Rewrite references for columns and rows inserted before the given 0-based indices\n"
           "(an index listed twice inserts two).">(),
    method<move_impl<ColumnMoveSig, refs::adjust_refs_for_column_block_move>, ColumnMoveSig,
           TABRIX_MOVE_DOC("columns")>(),
    method<move_impl<ColumnMoveDataSig, refs::adjust_refs_for_column_block_move_data_following>,
           ColumnMoveDataSig, TABRIX_MOVE_DOC("columns") TABRIX_DATA_FOLLOWING>(),
    method<move_impl<RowMoveSig, refs::adjust_refs_for_row_block_move>, RowMoveSig,
           TABRIX_MOVE_DOC("rows")>(),
    method<move_impl<RowMoveDataSig, refs::adjust_refs_for_row_block_move_data_following>,
           RowMoveDataSig, TABRIX_MOVE_DOC("rows") TABRIX_DATA_FOLLOWING>(),
    method<shift_formula_refs_impl, ShiftSig,
           "Rewrite a formula for copy/paste: relative references move by d_row and d_col,\n"
           "absolute ones stay, and a reference leaving 1..max_row or 1..max_col becomes\n"
           "\"#REF!\".">(),
    {nullptr, nullptr, 0, nullptr},
};

#undef TABRIX_MOVE_DOC
#undef TABRIX_DATA_FOLLOWING

}  // namespace tabrix::py
