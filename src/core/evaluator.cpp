#include "core/evaluator.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/a1.h"
#include "core/ascii.h"
#include "core/builtins.h"
#include "core/operators.h"
#include "core/pack_function.h"
#include "core/parser.h"

namespace tabrix {

namespace {

using N = AstNode;

// The 0-based coordinates of a reference as written, or none when no cell can have that
// address (row 0, or letters beyond the 32-bit column range).
std::optional<CellCoord> coord_of(std::string_view letters, uint32_t row) {
  if (row == 0) return std::nullopt;
  auto col = range::col_to_index(letters);
  if (!col) return std::nullopt;
  return CellCoord{row - 1, *col};
}

}  // namespace

std::optional<bool> parse_bool_literal(std::string_view text) {
  if (equals_ignoring_ascii_case(text, "true")) return true;
  if (equals_ignoring_ascii_case(text, "false")) return false;
  return std::nullopt;
}

CellValue classify_literal(std::string_view text, const Registry& registry) {
  if (auto custom = registry.parse_literal(text)) return std::move(*custom);
  if (auto x = parse_number(text); x && std::isfinite(*x)) return CellValue::number(*x);
  if (auto b = parse_bool_literal(text)) return CellValue::boolean(*b);
  if (text.empty()) return CellValue();
  return CellValue::string(std::string(text));
}

Evaluator::Evaluator(CellResolver resolver, std::shared_ptr<const Registry> registry,
                     uint32_t max_rows, uint32_t max_cols)
    : resolver_(std::move(resolver)),
      registry_(std::move(registry)),
      max_rows_(max_rows),
      max_cols_(max_cols) {}

Evaluator& Evaluator::with_spill_resolver(SpillResolver spill_resolver) {
  spill_resolver_ = std::move(spill_resolver);
  return *this;
}

Evaluator& Evaluator::with_range_resolver(RangeResolver range_resolver) {
  range_resolver_ = std::move(range_resolver);
  return *this;
}

Result<CellValue, FormulaError> Evaluator::evaluate(std::string_view text) {
  if (!text.starts_with('=')) return classify_literal(text, *registry_);
  auto tree = Parser::parse(text);
  if (!tree) return fail(parse_failure(std::move(tree.error())));
  // A formula of single values gives its value as it is, without an array around it.
  scalar_steps_.clear();
  if (compile_scalar(*tree, scalar_steps_)) return run_scalar(scalar_steps_);
  auto array = eval_node(*tree);
  if (!array) return fail(std::move(array.error()));
  return array->first();
}

// Trees can be as deep as a formula is long ("=1+1+...+1" is a left-leaning chain of 200000
// operators) and grow further when the sheet substitutes names, so evaluation uses no
// recursion: nodes are visited in post-order with an explicit task stack, and the arrays of
// evaluated operands wait on a value stack. The order is that of the recursive definition:
// operands left to right (the first failure stops everything), then the node itself.
//
// A pack function flagged to receive errors (IFERROR) guards each of its arguments: a failure
// inside one unwinds to the guard and becomes that argument's 1 x 1 error value, and the
// evaluation goes on with the next argument.
Result<ArrayValue, FormulaError> Evaluator::eval_node(const AstNode& root) {
  scalar_steps_.clear();
  if (compile_scalar(root, scalar_steps_)) {
    auto v = run_scalar(scalar_steps_);
    if (!v) return fail(std::move(v.error()));
    return ArrayValue::scalar(std::move(*v));
  }
  enum class Step : uint8_t { Visit, Combine, Guard, Unguard, Lend };
  struct Task {
    const AstNode* node;
    Step step;
  };
  struct Catch {  // the stack heights at the start of a guarded argument
    size_t tasks, values;
  };
  std::vector<Task> tasks{{&root, Step::Visit}};
  std::vector<ArrayValue> values;
  std::vector<Catch> catches;
  // True when a guard absorbs the failure; its Unguard task is then on top.
  auto absorb = [&](FormulaError& e) {
    if (catches.empty()) return false;
    tasks.resize(catches.back().tasks);
    lose_loans(catches.back().values);
    values.resize(catches.back().values);
    values.push_back(ArrayValue::scalar(CellValue::error(std::move(e))));
    return true;
  };
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    const AstNode& n = *task.node;
    std::optional<FormulaError> failure;
    std::shared_ptr<const ArrayValue> spilled;
    if (task.step == Step::Guard) {
      tasks.push_back({&n, Step::Unguard});
      catches.push_back({tasks.size(), values.size()});
      tasks.push_back({&n, Step::Visit});
    } else if (task.step == Step::Unguard) {
      catches.pop_back();
    } else if (task.step == Step::Lend) {
      failure = lend_range(n, values);
    } else if (!has_operands(n)) {
      auto v = eval_leaf(n);
      if (v)
        values.push_back(std::move(*v));
      else
        failure = std::move(v.error());
    } else if (task.step == Step::Visit && (spilled = sole_spill_argument(n))) {
      // SUM(A1#) and the like read the spilled array where it lies: the call sees the same
      // argument as it would after a copy, and a spill reference cannot fail.
      auto r = call_on_spill(n.get_if<N::FunctionCall>()->name, std::move(spilled));
      if (r)
        values.push_back(std::move(*r));
      else
        failure = std::move(r.error());
    } else if (task.step == Step::Visit) {
      // An oversized array literal fails before any of its elements is evaluated.
      if (const auto* arr = n.get_if<N::ArrayLiteral>())
        if (!arr->rows.empty() && exceeds_cell_limit(arr->rows.size(), arr->rows[0].size()))
          failure = cell_limit_error("array literal");
      if (!failure) {
        tasks.push_back({&n, Step::Combine});
        const Step child = receives_errors(n) ? Step::Guard : Step::Visit;
        const bool lends = child == Step::Visit && reads_in_place(n);
        const size_t first = tasks.size();
        for_each_child(n, [&](const AstPtr& c) {
          const bool range = c->kind() == N::Kind::Range || c->kind() == N::Kind::ColumnRange ||
                             c->kind() == N::Kind::RowRange;
          tasks.push_back({c.get(), lends && range ? Step::Lend : child});
        });
        std::reverse(tasks.begin() + ptrdiff_t(first), tasks.end());  // leftmost on top
      }
    } else {
      failure = combine(n, values);
    }
    if (failure && !absorb(*failure)) {
      lose_loans(0);
      return fail(std::move(*failure));
    }
  }
  lose_loans(0);  // none is left: every call gave its loans back
  return std::move(values.back());
}

// The fast path of the commonest formulas: literals and cell references joined by operators,
// up to a modest depth, computed on values instead of 1 x 1 arrays. Such a tree gives the
// value or failure the general evaluation gives, reading the same cells in the same order
// (operands left to right, the first failure stopping the rest) and asking a custom type's
// handler the same questions once each.
bool Evaluator::compile_scalar(const AstNode& tree, std::vector<ScalarStep>& out) {
  if (!is_scalar_tree(tree, 0)) return false;
  emit_scalar(tree, out);
  return true;
}

// Post-order: operands left to right, then the operator.
void Evaluator::emit_scalar(const AstNode& n, std::vector<ScalarStep>& out) {
  using K = ScalarStep::Kind;
  auto emit_pair = [&](const AstNode& left, const AstNode& right, K kind, Operator op) {
    emit_scalar(left, out);
    emit_scalar(right, out);
    out.push_back({.kind = kind, .op = op});
  };
  switch (n.kind()) {
    case N::Kind::Number:
      out.push_back({.kind = K::Number, .number = n.get_if<N::Number>()->value});
      return;
    case N::Kind::String:
      out.push_back({.kind = K::String, .text = &n.get_if<N::String>()->value});
      return;
    case N::Kind::Boolean:
      out.push_back({.kind = K::Boolean, .boolean = n.get_if<N::Boolean>()->value});
      return;
    case N::Kind::CellRef: {
      const auto& ref = *n.get_if<N::CellRef>();
      if (auto coord = coord_of(ref.col, ref.row))
        out.push_back({.kind = K::Cell, .cell = *coord});
      else
        out.push_back({.kind = K::NoCell});
      return;
    }
    case N::Kind::UnaryOp: {
      const auto& u = *n.get_if<N::UnaryOp>();
      emit_scalar(*u.operand, out);
      out.push_back({.kind = K::Unary, .op = u.op});
      return;
    }
    case N::Kind::BinaryOp: {
      const auto& b = *n.get_if<N::BinaryOp>();
      emit_pair(*b.left, *b.right, K::Binary, b.op);
      return;
    }
    case N::Kind::Compare: {
      const auto& c = *n.get_if<N::Compare>();
      emit_pair(*c.left, *c.right, K::Compare, c.op);
      return;
    }
    default:  // is_scalar_tree admits no other node
      return;
  }
}

Result<CellValue, FormulaError> Evaluator::run_scalar(std::span<const ScalarStep> steps) {
  using K = ScalarStep::Kind;
  std::vector<CellValue>& stack = scalar_stack_;
  stack.clear();
  for (const ScalarStep& step : steps) {
    switch (step.kind) {
      case K::Number:
        stack.push_back(CellValue::number(step.number));
        break;
      case K::String:
        stack.push_back(CellValue::string(*step.text));
        break;
      case K::Boolean:
        stack.push_back(CellValue::boolean(step.boolean));
        break;
      case K::Cell:
        stack.push_back(resolver_(step.cell));
        break;
      case K::NoCell:
        stack.emplace_back();
        break;
      case K::Unary:
        stack.back() = eval_unary_op(step.op, stack.back());
        break;
      case K::Binary:
      case K::Compare: {
        const CellValue& x = stack[stack.size() - 2];
        const CellValue& y = stack.back();
        auto r = step.kind == K::Binary ? binop_cell(binary_code(step.op), x, y, *registry_)
                                        : compare_cell(comparison_code(step.op), x, y, *registry_);
        if (!r) return fail(std::move(r.error()));
        stack.pop_back();
        stack.back() = std::move(*r);
        break;
      }
    }
  }
  return std::move(stack.back());
}

bool Evaluator::is_scalar_tree(const AstNode& n, int depth) {
  constexpr int kMaxDepth = 24;  // bounds the recursion; deeper trees take the general path
  if (depth > kMaxDepth) return false;
  switch (n.kind()) {
    case N::Kind::Number:
    case N::Kind::String:
    case N::Kind::Boolean:
    case N::Kind::CellRef:
      return true;
    case N::Kind::UnaryOp:
      return is_scalar_tree(*n.get_if<N::UnaryOp>()->operand, depth + 1);
    case N::Kind::BinaryOp: {
      const auto& b = *n.get_if<N::BinaryOp>();
      return is_scalar_tree(*b.left, depth + 1) && is_scalar_tree(*b.right, depth + 1);
    }
    case N::Kind::Compare: {
      const auto& c = *n.get_if<N::Compare>();
      return is_scalar_tree(*c.left, depth + 1) && is_scalar_tree(*c.right, depth + 1);
    }
    default:
      return false;
  }
}

bool Evaluator::receives_errors(const AstNode& n) const {
  const auto* call = n.get_if<N::FunctionCall>();
  if (!call || registry_->pack_entries().empty()) return false;
  const PackEntry* entry = registry_->find_pack_entry(call->name);
  return entry && entry->receives_errors();
}

bool Evaluator::has_operands(const AstNode& n) {
  switch (n.kind()) {
    case N::Kind::BinaryOp:
    case N::Kind::Compare:
    case N::Kind::UnaryOp:
    case N::Kind::FunctionCall:
    case N::Kind::ArrayLiteral:
      return true;
    default:
      return false;
  }
}

bool pure_call(std::string_view name, const Registry& registry) {
  if (auto i = registry.find_function_index(name)) {
    const CustomFunction& f = *registry.functions()[*i];
    return f.is_native() && !f.is_volatile();
  }
  return find_builtin(name) != nullptr;
}

Result<ArrayValue, FormulaError> Evaluator::call_on_spill(const std::string& name,
                                                          SharedArray array) {
  const std::span<const ArrayValue> args(array.get(), 1);
  if (!pure_call(name, *registry_)) return call_function(name, args, *registry_);
  std::vector<SpillCall>& calls = spill_calls_[array.get()];
  for (const SpillCall& c : calls)
    if (c.name == name) return c.result;
  auto result = call_function(name, args, *registry_);
  calls.push_back(SpillCall{std::move(array), name, result});
  return result;
}

// The value of a call's only argument when that argument is a spill reference: the placed
// array itself, or "#REF!" as `eval_leaf` gives it; null for any other call.
std::shared_ptr<const ArrayValue> Evaluator::sole_spill_argument(const AstNode& n) {
  const auto* call = n.get_if<N::FunctionCall>();
  if (!call || call->args.size() != 1) return nullptr;
  const auto* ref = call->args[0]->get_if<N::SpillRef>();
  if (!ref) return nullptr;
  auto coord = coord_of(ref->col, ref->row);
  if (coord && spill_resolver_)
    if (auto spilled = spill_resolver_(*coord)) return spilled;
  // One array for every reference that reaches no spill: calls over it are then shared too.
  static const SharedArray no_spill =
      std::make_shared<const ArrayValue>(ArrayValue::scalar(CellValue::error(FormulaError::ref())));
  return no_spill;
}

Evaluator::Evaluated Evaluator::eval_leaf(const AstNode& node) {
  switch (node.kind()) {
    case N::Kind::Number:
      return ArrayValue::scalar(CellValue::number(node.get_if<N::Number>()->value));
    case N::Kind::String:
      return ArrayValue::scalar(CellValue::string(node.get_if<N::String>()->value));
    case N::Kind::Boolean:
      return ArrayValue::scalar(CellValue::boolean(node.get_if<N::Boolean>()->value));
    case N::Kind::CellRef: {
      const auto& ref = *node.get_if<N::CellRef>();
      auto coord = coord_of(ref.col, ref.row);
      return ArrayValue::scalar(coord ? resolver_(*coord) : CellValue());
    }
    case N::Kind::Range: {
      const auto& r = *node.get_if<N::Range>();
      return expand_range(r.start_col, r.start_row, r.end_col, r.end_row);
    }
    case N::Kind::ColumnRange: {
      const auto& r = *node.get_if<N::ColumnRange>();
      return expand_numbers(a1::column_number_saturating(r.start_col), 1,
                            a1::column_number_saturating(r.end_col), max_rows_);
    }
    case N::Kind::RowRange: {
      const auto& r = *node.get_if<N::RowRange>();
      return expand_numbers(1, r.start_row, max_cols_, r.end_row);
    }
    case N::Kind::SpillRef: {
      const auto& ref = *node.get_if<N::SpillRef>();
      auto coord = coord_of(ref.col, ref.row);
      if (coord && spill_resolver_)
        if (auto spilled = spill_resolver_(*coord)) return *spilled;
      return ArrayValue::scalar(CellValue::error(FormulaError::ref()));
    }
    case N::Kind::Name:
      // The sheet substitutes defined names before evaluation; one left here is unknown.
      return fail(FormulaError::name());
    case N::Kind::ErrorLiteral:
      return fail(node.get_if<N::ErrorLiteral>()->error);
    default:
      break;
  }
  return fail(FormulaError::other("node with operands evaluated as a leaf"));  // not reached
}

// Replaces the operand arrays of `n` on top of `values` by the array of `n`.
std::optional<FormulaError> Evaluator::combine(const AstNode& n, std::vector<ArrayValue>& values) {
  if (const auto* u = n.get_if<N::UnaryOp>()) {
    for (CellValue& v : values.back().data) v = eval_unary_op(u->op, v);
    return std::nullopt;
  }
  size_t operands = 2;
  Evaluated result = ArrayValue();
  if (const auto* call = n.get_if<N::FunctionCall>()) {
    // Every argument was evaluated, left to right, before the function runs; IF therefore
    // sees both branches, and a failing argument aborted before the call.
    operands = call->args.size();
    const size_t base = values.size() - operands;
    std::span<const ArrayValue> args(values.data() + base, operands);
    if (!loans_.empty() && loans_.back().index >= base) {
      std::vector<RangeCache::Entry*> entries(operands, nullptr);
      for (auto l = loans_.rbegin(); l != loans_.rend() && l->index >= base; ++l)
        entries[l->index - base] = l->entry;
      {
        CallArguments lent(args, entries);
        result = call_function(call->name, args, *registry_);
      }
      return_loans(base, values);
    } else {
      result = call_function(call->name, args, *registry_);
    }
  } else if (const auto* arr = n.get_if<N::ArrayLiteral>()) {
    const size_t rows = arr->rows.size(), cols = rows ? arr->rows[0].size() : 0;
    operands = rows * cols;
    std::vector<CellValue> data;  // each element reduced to its top-left value
    data.reserve(operands);
    for (size_t i = values.size() - operands; i < values.size(); ++i)
      data.push_back(values[i].data.empty() ? CellValue() : std::move(values[i].data.front()));
    result = ArrayValue(uint32_t(rows), uint32_t(cols), std::move(data));
  } else {
    const ArrayValue& left = values[values.size() - 2];
    const ArrayValue& right = values.back();
    if (const auto* c = n.get_if<N::Compare>()) {
      result = broadcast_compare(comparison_code(c->op), left, right, *registry_);
    } else {
      result = broadcast_binop(binary_code(n.get_if<N::BinaryOp>()->op), left, right, *registry_);
    }
  }
  if (!result) return std::move(result.error());
  values.resize(values.size() - operands);
  values.push_back(std::move(*result));
  return std::nullopt;
}

bool Evaluator::reads_in_place(const AstNode& n) const {
  const auto* call = n.get_if<N::FunctionCall>();
  if (!call || registry_->pack_entries().empty()) return false;
  const PackEntry* entry = registry_->find_pack_entry(call->name);
  return entry && entry->reads_in_place();
}

std::optional<FormulaError> Evaluator::lend_range(const AstNode& leaf,
                                                  std::vector<ArrayValue>& values) {
  uint32_t col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  if (const auto* r = leaf.get_if<N::Range>()) {
    col1 = a1::column_number_saturating(r->start_col);
    col2 = a1::column_number_saturating(r->end_col);
    row1 = r->start_row;
    row2 = r->end_row;
  } else if (const auto* c = leaf.get_if<N::ColumnRange>()) {
    col1 = a1::column_number_saturating(c->start_col);
    col2 = a1::column_number_saturating(c->end_col);
    row1 = 1;
    row2 = max_rows_;
  } else if (const auto* w = leaf.get_if<N::RowRange>()) {
    col1 = 1;
    col2 = max_cols_;
    row1 = w->start_row;
    row2 = w->end_row;
  }
  const auto [col_lo, col_hi] = std::minmax(col1, col2);
  const auto [row_lo, row_hi] = std::minmax(row1, row2);
  const uint64_t rows = uint64_t(row_hi) - row_lo + 1, cols = uint64_t(col_hi) - col_lo + 1;
  // Small, oversized and unnamed rectangles are read as any range is.
  if (!range_resolver_ || row_lo == 0 || col_lo == 0 || exceeds_cell_limit(rows, cols) ||
      rows * cols < RangeCache::kMinCells) {
    auto v = eval_leaf(leaf);
    if (!v) return std::move(v.error());
    values.push_back(std::move(*v));
    return std::nullopt;
  }
  const CellCoord corner{row_lo - 1, col_lo - 1};
  RangeCache::Entry* entry = range_cache_.find(corner, uint32_t(rows), uint32_t(cols));
  if (entry && !entry->lent) {
    values.push_back(std::move(entry->array));
    entry->lent = true;
    loans_.push_back({values.size() - 1, entry, true});
    return std::nullopt;
  }
  auto v = expand_numbers(col_lo, row_lo, col_hi, row_hi);
  if (!v) return std::move(v.error());
  values.push_back(std::move(*v));
  // The same rectangle twice in one call: the second is a copy that shares the indexes.
  const bool owner = !entry;
  if (owner) entry = range_cache_.add(corner, uint32_t(rows), uint32_t(cols));
  loans_.push_back({values.size() - 1, entry, owner});
  return std::nullopt;
}

void Evaluator::return_loans(size_t height, std::vector<ArrayValue>& values) {
  while (!loans_.empty() && loans_.back().index >= height) {
    const Loan l = loans_.back();
    loans_.pop_back();
    if (!l.owner) continue;
    l.entry->array = std::move(values[l.index]);
    l.entry->lent = false;
    if (l.entry->dropped) range_cache_.drop(l.entry);
  }
}

void Evaluator::lose_loans(size_t height) {
  while (!loans_.empty() && loans_.back().index >= height) {
    const Loan l = loans_.back();
    loans_.pop_back();
    if (l.owner) range_cache_.drop(l.entry);
  }
}

Result<ArrayValue, FormulaError> Evaluator::expand_range(std::string_view start_letters,
                                                         uint32_t start_row,
                                                         std::string_view end_letters,
                                                         uint32_t end_row) {
  return expand_numbers(a1::column_number_saturating(start_letters), start_row,
                        a1::column_number_saturating(end_letters), end_row);
}

CellValue Evaluator::read_cell(uint32_t col, uint32_t row) const {
  if (col == 0 || row == 0) return CellValue();  // "A0" and column "" name no cell
  return resolver_(CellCoord{row - 1, col - 1});
}

Evaluator::Evaluated Evaluator::expand_numbers(uint32_t col1, uint32_t row1, uint32_t col2,
                                               uint32_t row2) {
  const auto [col_lo, col_hi] = std::minmax(col1, col2);
  const auto [row_lo, row_hi] = std::minmax(row1, row2);
  const uint64_t rows = uint64_t(row_hi) - row_lo + 1;
  const uint64_t cols = uint64_t(col_hi) - col_lo + 1;
  if (exceeds_cell_limit(rows, cols)) return fail(cell_limit_error("range"));
  std::vector<CellValue> data;
  data.reserve(rows * cols);
  // Row 0 and column 0 name no cell: such rectangles are read cell by cell.
  if (range_resolver_ && row_lo > 0 && col_lo > 0) {
    range_resolver_(CellCoord{row_lo - 1, col_lo - 1}, uint32_t(rows), uint32_t(cols), data);
    return ArrayValue(uint32_t(rows), uint32_t(cols), std::move(data));
  }
  for (uint64_t r = row_lo; r <= row_hi; ++r)
    for (uint64_t c = col_lo; c <= col_hi; ++c) data.push_back(read_cell(uint32_t(c), uint32_t(r)));
  return ArrayValue(uint32_t(rows), uint32_t(cols), std::move(data));
}

}  // namespace tabrix
