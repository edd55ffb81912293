// The standard functions pack: the spreadsheet functions users reach for (IFERROR, VLOOKUP,
// SUMIFS, TEXTJOIN, PMT ...), as an optional pack of array-aware functions.
//
// One file per group implements its functions and lists them in a constant table of
// `PackEntry` values (core/pack_function.h) with their catalog data; `standard_entries`
// concatenates the groups in a fixed order, and that list alone drives registration and the
// catalog. Failures are the usual spreadsheet errors: #VALUE! (`Value`, with a detail naming
// the function where it helps), #N/A (`NotAvailable`), #DIV/0!, #REF! and #NUM! (`Num`).
#pragma once

#include <span>
#include <vector>

#include "core/pack_function.h"

namespace tabrix::standard {

// The tables of the groups, each in its catalog order. Cannot fail.
std::span<const PackEntry> logic_functions();
std::span<const PackEntry> information_functions();
std::span<const PackEntry> math_functions();
std::span<const PackEntry> lookup_functions();
std::span<const PackEntry> conditional_functions();
std::span<const PackEntry> text_functions();
std::span<const PackEntry> statistics_functions();
std::span<const PackEntry> finance_functions();

// Every entry of the pack, group by group in the order above. Cannot fail.
std::vector<const PackEntry*> standard_entries();

// Registers every function of the pack into `registry` in order, stopping at and returning
// the first RegistryError (a name the registry already holds).
RegistryStatus register_standard_functions(Registry& registry);

}  // namespace tabrix::standard
