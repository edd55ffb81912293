// Equality and order of two values: the one home of every comparison the engine makes, used by
// the comparison operators, SORT, SORTBY, UNIQUE and the standard pack's lookups and criteria.
//
// A pair with a Custom value on either side is decided alike everywhere: the registered
// handlers' `compare`, asked in registration order, the first answer winning (an answer is a
// truth value or an error text); when every handler declines, two custom values are equal
// exactly when tag and data are equal, and no ordering holds. So a lookup finds the custom
// values that "=" finds, and a sort orders them as "<" does.
//
// Plain values (Number, String, Boolean, Empty, Error) keep the rule of each use:
//   - the operators (`operator_order`): numbers and booleans numerically, below texts, texts
//     byte-wise, Empty as 0, "" or FALSE;
//   - SORT (`sort_order`): a total order in groups numbers and booleans, texts, Empty, errors,
//     custom values;
//   - UNIQUE (`same_unique_value`): same alternative and equal payload (1, "1" and TRUE differ);
//   - lookups and criteria: standard/lookup_order.h, built on the custom pairs below.
#pragma once

#include <compare>
#include <optional>

#include "core/registry.h"
#include "core/result.h"
#include "core/value.h"

namespace tabrix {

// Whether a three-way `order` (negative, zero, positive) satisfies the comparison `op`.
// Cannot fail.
bool order_satisfies(ComparisonOperator op, int order);

// The operators' order of two plain values other than errors: numbers and booleans
// numerically (NaN equal to everything) and below texts; texts by their bytes, then length;
// Empty acts as 0 against numbers and booleans and as "" against texts. Cannot fail.
int operator_order(const CellValue& x, const CellValue& y);

// `x op y` for a pair with a Custom side and no Error side, as the operators decide it:
// handlers first, then tag and data equality. Fails with a handler's error text read by
// `FormulaError::from_text`.
Result<bool, FormulaError> compare_custom(ComparisonOperator op, const CellValue& x,
                                          const CellValue& y, const Registry& registry);

// `x op y` as the comparison operators decide it: an Error operand is the failure (the left
// one first), then `compare_custom` for a Custom side, else `operator_order`.
Result<bool, FormulaError> compare_values(ComparisonOperator op, const CellValue& x,
                                          const CellValue& y, const Registry& registry);

// Whether `x = y` holds for a pair with a Custom side; a handler's error counts as not equal
// (as an error cell is not TRUE). One round of the handlers. Cannot fail.
bool custom_equal(const CellValue& x, const CellValue& y, const Registry& registry);

// Whether `x op y` holds for a pair with a Custom side; a handler's error counts as false.
// One round of the handlers. Cannot fail.
bool custom_holds(ComparisonOperator op, const CellValue& x, const CellValue& y,
                  const Registry& registry);

// The order of a pair with a Custom side: negative when "<" holds, positive when ">" holds,
// zero when both are answered false; none when a handler errs or all decline (the pair is not
// ordered). Asks "<", then ">" only when "<" is false. Cannot fail.
std::optional<int> custom_order(const CellValue& x, const CellValue& y, const Registry& registry);

// The SORT order without handlers, lowest first: numbers and booleans numerically (FALSE as
// 0, TRUE as 1, NaN equal to everything), texts byte-wise then by length, Empty, errors by
// their display texts, custom values by tag and then data. Cannot fail.
std::weak_ordering compare_cell_values(const CellValue& a, const CellValue& b);

// The SORT order with handlers: as `compare_cell_values`, except that two custom values the
// handlers order (`custom_order`) take that order. Cannot fail.
std::weak_ordering sort_order(const CellValue& a, const CellValue& b, const Registry& registry);

// Whether `a` sorts strictly before `b` (after, when `descending`) in the SORT order with
// handlers, asking the handlers once ("<" or ">") for a pair of custom values. Cannot fail.
bool sorts_before(const CellValue& a, const CellValue& b, bool descending,
                  const Registry& registry);

// UNIQUE's equality: the same alternative and equal payloads (numbers numerically, so NaN
// is never equal and 0 equals -0; texts byte-wise; errors of one kind with equal detail);
// two custom values are equal when the handlers answer "=" true, or, all declining, when
// tag and data are equal. Cannot fail.
bool same_unique_value(const CellValue& a, const CellValue& b, const Registry& registry);

// A total order in which values that `same_unique_value` finds equal are equivalent (for
// sane handlers), so UNIQUE finds equal rows by ordered search: alternatives in their
// order, then payloads; custom values by `custom_order`, else by tag and data. NaN must be
// kept out by the caller. Cannot fail.
std::weak_ordering unique_order(const CellValue& a, const CellValue& b, const Registry& registry);

// Whether two values are the same to the last bit (numbers by their bits, so 0 and -0
// differ; everything else by `==`): a kept result is reused only when its inputs are
// identical. Cannot fail.
bool identical_value(const CellValue& a, const CellValue& b);

}  // namespace tabrix
