// Fuzz target: sequences of sheet operations written as a script (sheet_script.h), on a
// sheet made with TABRIX_RECALC_CHECK set, so that every recalculation also runs the full
// pass from the same state and throws when the two disagree in values, spills, cycles or the
// number of passes; the uncaught exception is the finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "sheet_script.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TABRIX_RECALC_CHECK", "1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  tabrix::script::run(tabrix::fuzz::as_view(data, size));
  return 0;
}
