#pragma once

#include "editor/model/program_grid.h"

#include <string>
#include <vector>

namespace vx::test {

// One program row as typed: label, condition, function, X, Y, result, error flag, comment.
struct DemoRow {
    std::string label, condition, function, x, y, result, errorFlag, comment;
};

// A program of twenty rows for the demo module type of data/demo: a counting loop with the
// labels Start, Petla and Koniec, a jump out of the loop (row 5) and one back (row 18).
extern const std::vector<DemoRow> kDemoRows;

// Writes kDemoRows into grid rows 1..20.
void PutDemoProgram(ProgramGrid& grid);

} // namespace vx::test
