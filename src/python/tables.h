// The method tables of the module's functions. Each table ends with a null entry. The module
// exports the class Sheet, then the functions of these tables in order, which fixes the order
// of `tabrix.__all__`; a table missing from a build fails to link.
#pragma once

#include "python/pyref.h"

namespace tabrix::py {

extern PyMethodDef kFormulaFunctions[];  // formula.cpp: one-shot evaluation
extern PyMethodDef kExtractFunctions[];  // refs.cpp: reference extraction
extern PyMethodDef kTokenFunctions[];    // editor.cpp: token classification
extern PyMethodDef kRewriteFunctions[];  // refs.cpp: reference rewriting
extern PyMethodDef kAddressFunctions[];  // address.cpp: A1 addresses
extern PyMethodDef kCatalogFunctions[];  // editor.cpp: function catalog and signature help

inline PyMethodDef* const kModuleTables[] = {kFormulaFunctions, kExtractFunctions,
                                             kTokenFunctions,   kRewriteFunctions,
                                             kAddressFunctions, kCatalogFunctions};

}  // namespace tabrix::py
