#pragma once

#include "editor/model/catalogue.h"

namespace vx::test {

// The demo module type of data/demo (Function.VXf and Var.VXv): entry 24 is the jump
// "skok do etykiety"; I1..I8 bool in at 0x10 of space 2, Q1..Q8 bool in/out at 0 of
// space 3, ALARM bool out at 0x40 of space 3, R0..R31 word at 0x100 of space 5 ...
// A file that cannot be read fails the running test.
Catalogues DemoCatalogues();

} // namespace vx::test
