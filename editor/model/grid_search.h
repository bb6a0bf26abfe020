#pragma once

// Searching the program grid for a text, cell by cell from left to right and top to
// bottom in columns 1..8 (label to comment). The search never wraps to the top, and the
// last grid row is never searched.

#include "editor/model/program_grid.h"

#include <optional>
#include <string_view>

namespace vx {

struct SearchOptions {
    bool caseSensitive = false;
    bool wholeContents = false; // the cell must equal the text (otherwise: contain it)
};

struct CellPosition {
    int row = 0;
    int column = 0;

    bool operator==(const CellPosition&) const = default;
};

// The next match after the current cell: the search starts in the current row at the
// column after the current one, then goes on in the following rows from column 1. Without
// caseSensitive the cell and the needle are compared in lower case (Polish capitals
// included). An empty needle finds nothing.
std::optional<CellPosition> FindNextMatch(const ProgramGrid& grid, std::string_view needle,
                                          const SearchOptions& options,
                                          const CellPosition& current);

} // namespace vx
