#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../fuzz/sheet_script.h"

namespace tabrix {
namespace {

// Sheets whose recalculations keep compiled formulas and orders between passes, each
// recalculation checked against the full pass from the same state (values bit for bit,
// spills, cycles and the number of passes); a disagreement throws.
TEST(Recalc, KeptPlansAgreeWithTheFullPass) {
  const char* scripts[] = {
      // Edits of literals under chains and spills, and a spill read through A1#.
      "sA1 1\nsA2 =A1*2\nsB1 =SEQUENCE(3,2)\nsC5 =SUM(B1#)\nsA1 5\nsA1 -0\nsA1 0\n",
      // A reader written before the spill it reads; a blocker appears and goes.
      "sB1 =A2*10\nsA1 =SEQUENCE(3)\nsA3 x\nsA3 \nsA1 =SEQUENCE(4)\nsB1 =A3*10\n",
      // Spills that keep moving until the last pass.
      "sA1 =A4+1\nsA2 =SEQUENCE(A1+1)\nsA4 =SEQUENCE(2)\nsB1 =A2#\nsA4 =SEQUENCE(3)\n",
      // A cycle, a literal edit inside it, and recovery.
      "sA1 =B1\nsB1 =A1\nsC1 =A1+1\nsC1 2\nsB1 1\nsB1 =C1\nsC1 3\n",
      // A function registered after its formula showed #NAME?.
      "sA1 =LATE(1,2)\nsB1 =A1+1\nf\nsC1 2\nsA1 =LATE(3)\n",
      // Pins over spills, removed and re-pinned in another shape.
      "pA1 1,2;3,4\nsB3 =SUM(A1:B2)\nsA1 =SEQUENCE(2,2)\nuA1\nsC1 =A1#\npA1 7\npA1 1;2;3\n",
      // Names changed, removed and redefined under unchanged formula texts.
      "nRATE =A1*2\nsA1 3\nsB1 =RATE+1\nnRATE =A1*3\nrRATE\nsA1 4\nnRATE 5\n",
      // Ranges beyond the dependency limit, and bounds that grow under whole columns.
      "sA1 1\nsB1 =SUM(A1:Z10000)\nsA1 2\nsC1 =SUM(A:A)\nsA99 3\nsA99 4\n",
      // Formula texts replaced by others: the same reads, other reads, into and out of a
      // cycle, a spilling formula re-shaped under a reader of its cells, a name appearing.
      "sA1 1\nsB1 =A1+1\nsC1 =B1*2\nsB1 =A1+2\nsB1 =A1-C1\nsB1 =A1+3\nsB1 =C1\n"
      "sD1 =SEQUENCE(2)\nsE1 =D2+1\nsD1 =SEQUENCE(3)\nsD1 =SEQUENCE(1)\nsD1 =SEQUENCE(2,2)\n"
      "sE1 =SUM(D1#)\nsE1 =E2\nsF1 =LATE(1)\nf\nsF1 =LATE(2)\nsF1 =K+1\nnK =A1\nsF1 =K+2\n",
      // A formula edited into one that does not parse, under a reader, then a spilling one.
      "sA1 =$B$1\nsA6 =A$1\nsA1 =A1:$C,2\nsA1 =SEQUENCE(3)\nsB1 =A2+1\nsA1 =SEQUENCE(\n",
      // Ids no reference reaches, and a typed-looking literal turning into a formula.
      "sa1 1\nsA01 =a1\nsB1 =A1\nsA1 7\nsA1 =1/0\nsA1 TRUE\n",
  };
  setenv("TABRIX_RECALC_CHECK", "1", 1);
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    EXPECT_NO_THROW(script::run(script));
  }
  unsetenv("TABRIX_RECALC_CHECK");
}

}  // namespace
}  // namespace tabrix
