// Built-in functions and the dispatch of function calls.
//
// `BUILTINS` is the one table of the built-ins, declared like every other C++ function
// (core/function_decl.h): it drives dispatch (`call_function`), the function catalog (names,
// aliases, categories, parameters, descriptions, examples) and name validation
// (`find_builtin`). Each entry's implementation carries its calling convention (Aggregate,
// Elementwise or ArrayReturning); the built-ins check no argument count themselves
// (`kOwnArity`): absent arguments read as their defaults and extra ones are ignored.
//
// Custom functions of the registry are looked up before the built-ins.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/cell_limit.h"
#include "core/function_decl.h"
#include "core/registry.h"
#include "core/result.h"
#include "core/value.h"
#include "core/value_order.h"  // compare_cell_values, the order of SORT

namespace tabrix {

// SUM, AVERAGE, MIN, MAX, COUNT, ABS, ROUND, IF, CONCAT, LEN, UPPER, LOWER, SEQUENCE,
// TRANSPOSE, FILTER, SORT, UNIQUE, in this order.
extern const std::span<const PackEntry> BUILTINS;

// The first entry whose name or one of whose aliases equals `name` exactly (case-sensitive);
// null when none. Cannot fail.
const PackEntry* find_builtin(std::string_view name);

// Calls a function by its (upper-case) name with the evaluated argument arrays: a custom
// function of the registry whose name equals it ignoring ASCII case first, then a built-in;
// a C++ function runs through `call_pack_entry` (core/pack_function.h). Fails with Name for
// an unknown function, with the custom function's error (`Registry::call_function_at`), or
// with the pack function's or built-in's failure.
Result<ArrayValue, FormulaError> call_function(std::string_view name,
                                               std::span<const ArrayValue> args,
                                               const Registry& registry);

}  // namespace tabrix
