// Evaluator: computes the value of a cell input. A literal text is classified (custom types,
// numbers, booleans, empty, text); a formula is parsed (core/parser.h) and its syntax tree
// walked. Every node evaluates to an `ArrayValue`, a scalar being 1 x 1, so scalar and
// dynamic-array formulas share one path; operators broadcast (core/operators.h).
//
// The evaluator does not know the sheet. It reads cells through a resolver callback given
// 0-based coordinates, reads spilled arrays through an optional spill resolver, calls
// functions through `call_function` (custom functions first, then the built-ins) and asks the
// shared registry about custom values.
//
// Two outcomes per node: success with an array (whose cells may hold `Error` values, which
// are ordinary data), or failure with a `FormulaError`, which aborts the whole formula.
//
// For the sheet: parse once with `Parser::parse`, walk the tree (`walk`, `walk_mut` in
// core/ast.h) to collect references and substitute names, then `eval_node` on the tree, and
// reduce the array with `ArrayValue::first` where one value is wanted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/a1.h"
#include "core/ast.h"
#include "core/range_cache.h"
#include "core/registry.h"
#include "core/result.h"
#include "core/value.h"

namespace tabrix {

// The value of one cell, given its 0-based coordinates (the canonical id is
// `range::format_cell_id(row, col)`); cells that do not exist yield Empty. Only existing
// addresses are asked: references to row 0 ("A0") or to columns beyond 32 bits read as Empty
// without a call.
using CellResolver = std::function<CellValue(CellCoord cell)>;
// The whole array spilled from an anchor cell, or null. The array is shared, not copied: a
// function whose one argument is a spill reference reads it in place.
using SpillResolver = std::function<std::shared_ptr<const ArrayValue>(CellCoord anchor)>;

// Appends the values of the `rows` x `cols` cells whose top-left cell is the 0-based
// `corner`, row by row: what the cell resolver gives cell by cell, in one call.
using RangeResolver = std::function<void(CellCoord corner, uint32_t rows, uint32_t cols,
                                         std::vector<CellValue>& out)>;

// The classification of a literal (non-formula) input: the first custom type that claims
// the text, then a finite number under the number grammar ("1e3", not " 1" or "inf"), then
// `parse_bool_literal`, then Empty for "", else the text itself. Cannot fail.
CellValue classify_literal(std::string_view text, const Registry& registry);

// Whether a call gives the same result for the same arguments and does nothing else, so that
// it may be skipped while they stay the same. It is looked up as dispatch does, the registry
// first: a built-in is; a registered function only when it is C++ (`is_native`; one written
// in Python is called every time) and not volatile; an unknown name is not (the function may
// be registered later). Cannot fail.
bool pure_call(std::string_view name, const Registry& registry);

// True for "true", false for "false", in any ASCII case with nothing around; none otherwise.
// Cannot fail.
std::optional<bool> parse_bool_literal(std::string_view text);

// One step of a compiled scalar formula (`Evaluator::compile_scalar`), in postfix order:
// push a literal, the value of a cell, or Empty for a reference that names no cell; or
// replace the top one or two values by an operator's result.
struct ScalarStep {
  enum class Kind : uint8_t { Number, String, Boolean, Cell, NoCell, Unary, Binary, Compare };
  Kind kind;
  Operator op = Operator::Add;        // Unary, Binary, Compare
  bool boolean = false;               // Boolean
  CellCoord cell = {};                // Cell
  double number = 0;                  // Number
  const std::string* text = nullptr;  // String: the tree's text, which must outlive the step
};

class Evaluator {
 public:
  // Appends the steps of a tree built only of literals, single-cell references and
  // operators on them (shallow enough for the scalar path) to `out` and returns true; false,
  // with `out` unchanged, for any other tree. Running the steps (`run_scalar`) gives what
  // evaluating the tree gives, without walking nodes or reading column letters. Cannot fail.
  static bool compile_scalar(const AstNode& tree, std::vector<ScalarStep>& out);
  // Runs steps made by compile_scalar. Fails as eval_node does.
  Result<CellValue, FormulaError> run_scalar(std::span<const ScalarStep> steps);

  // `max_rows` is the last row (1-based) read by whole-column ranges such as A:C, `max_cols`
  // the last column (1-based) read by whole-row ranges such as 1:5. Cannot fail.
  Evaluator(CellResolver resolver, std::shared_ptr<const Registry> registry, uint32_t max_rows,
            uint32_t max_cols);

  // Installs the spill resolver, replacing any previous one. Cannot fail.
  Evaluator& with_spill_resolver(SpillResolver spill_resolver);
  // Installs a reader of whole rectangles, used for ranges instead of reading them cell by
  // cell through the resolver. Cannot fail.
  Evaluator& with_range_resolver(RangeResolver range_resolver);

  // Evaluates one cell input: a non-empty text starting with "=" is a formula, whose value is
  // the top-left element of its array (Empty for an empty array); anything else is a literal
  // (`classify_literal`). Fails with the parse failure (`parse_failure`) or with the
  // formula's failure.
  Result<CellValue, FormulaError> evaluate(std::string_view text);

  // The array of one node. Fails with Name (a name left in the tree), Size ("range exceeds
  // 100000 cells", "array literal exceeds 100000 cells", "broadcast result exceeds ...",
  // "comparison result exceeds ..."), Value "incompatible array shapes", DivZero and handler
  // errors of single-cell operations, or a function's failure. Iterative: trees of any depth are
  // evaluated without recursion.
  Result<ArrayValue, FormulaError> eval_node(const AstNode& node);

  // The rectangle between two corners given as column letters and 1-based rows, in any
  // order, read row-major through the resolver. Fails with Size "range exceeds 100000 cells"
  // before reading any cell.
  Result<ArrayValue, FormulaError> expand_range(std::string_view start_letters, uint32_t start_row,
                                                std::string_view end_letters, uint32_t end_row);

  // Drops the ranges kept for in-place readers that share a cell with the rectangle: the
  // sheet calls it for every cell it writes while this evaluator lives. Cannot fail.
  void forget_ranges_meeting(CellCoord corner, uint32_t rows, uint32_t cols) {
    range_cache_.forget_meeting(corner, rows, cols);
  }

  const Registry& registry() const { return *registry_; }
  uint32_t max_rows() const { return max_rows_; }
  uint32_t max_cols() const { return max_cols_; }

 private:
  using Evaluated = Result<ArrayValue, FormulaError>;

  // A range argument lent from `range_cache_` to the call being evaluated, at `index` on the
  // value stack; `owner` when the array must go back to the entry after the call.
  struct Loan {
    size_t index;
    RangeCache::Entry* entry;
    bool owner;
  };

  static bool has_operands(const AstNode& node);
  // Whether `node` calls a pack function that reads its ranges in place.
  bool reads_in_place(const AstNode& node) const;
  // Pushes the array of a range leaf, lent from the cache when it is large enough.
  std::optional<FormulaError> lend_range(const AstNode& leaf, std::vector<ArrayValue>& values);
  // Gives lent arrays at or above `height` back to their entries (`values` still holds them).
  void return_loans(size_t height, std::vector<ArrayValue>& values);
  // Forgets loans at or above `height` whose arrays were discarded.
  void lose_loans(size_t height);
  // Whether `node` calls a pack function that receives failing arguments as error values.
  bool receives_errors(const AstNode& node) const;
  std::shared_ptr<const ArrayValue> sole_spill_argument(const AstNode& node);
  Evaluated eval_leaf(const AstNode& node);
  static bool is_scalar_tree(const AstNode& node, int depth);
  static void emit_scalar(const AstNode& node, std::vector<ScalarStep>& out);
  std::optional<FormulaError> combine(const AstNode& node, std::vector<ArrayValue>& values);
  // The rectangle between 1-based column and row numbers (0 names no cell).
  Evaluated expand_numbers(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2);
  CellValue read_cell(uint32_t col, uint32_t row) const;

  CellResolver resolver_;
  std::shared_ptr<const Registry> registry_;
  SpillResolver spill_resolver_;
  RangeResolver range_resolver_;
  uint32_t max_rows_;
  uint32_t max_cols_;
  std::vector<CellValue> scalar_stack_;   // run_scalar's operands, kept between calls
  std::vector<ScalarStep> scalar_steps_;  // eval_node's compiled scalar trees
  // Results of pure calls over one whole spilled array (SUM(A1#)), by array and function
  // name: the array never changes, so its many readers compute each call once. The entries
  // hold their arrays, whose addresses therefore stay unique.
  struct SpillCall {
    SharedArray array;
    std::string name;
    Result<ArrayValue, FormulaError> result;
  };
  std::unordered_map<const ArrayValue*, std::vector<SpillCall>> spill_calls_;
  RangeCache range_cache_;  // large ranges of in-place readers, for this evaluator's life
  std::vector<Loan> loans_;
  Result<ArrayValue, FormulaError> call_on_spill(const std::string& name, SharedArray array);
};

}  // namespace tabrix
