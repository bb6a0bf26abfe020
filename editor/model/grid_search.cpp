/*
 * Finds the next grid cell whose text contains or equals a needle, scanning forward from the
 * current cell. Without case sensitivity the needle is folded once, and each non-empty cell is
 * folded when it is compared.
 */
#include "editor/model/grid_search.h"

#include "editor/model/text_fold.h"

#include <algorithm>
#include <string>

namespace vx {
namespace {

bool Matches(std::string_view cell, std::string_view needle, bool wholeContents) {
    return wholeContents ? cell == needle : cell.find(needle) != std::string_view::npos;
}

} // namespace

std::optional<CellPosition> FindNextMatch(const ProgramGrid& grid, std::string_view needle,
                                          const SearchOptions& options,
                                          const CellPosition& current) {
    if (needle.empty()) {
        return std::nullopt;
    }
    const std::string folded = options.caseSensitive ? std::string(needle) : FoldCase(needle);
    // Starts after the current column. A current column of 0 or below starts at column 1; a
    // current column 8 scans nothing in its row and goes on in the next one.
    int startColumn = std::max(current.column + 1, static_cast<int>(ColLabel));
    // The bound kGridRows - 1 leaves out the last grid row, and a row below 1 is raised to 1.
    for (int row = std::max(current.row, 1); row < kGridRows - 1; ++row) {
        for (int column = startColumn; column <= ColComment; ++column) {
            const std::string& cell = grid.Cell(column, row);
            // An empty cell cannot match the non-empty needle, so it is skipped without folding.
            if (cell.empty()) {
                continue;
            }
            const bool found = options.caseSensitive
                                   ? Matches(cell, folded, options.wholeContents)
                                   : Matches(FoldCase(cell), folded, options.wholeContents);
            if (found) {
                return CellPosition{row, column};
            }
        }
        // Every row after the first one is scanned from column 1.
        startColumn = ColLabel;
    }
    return std::nullopt;
}

} // namespace vx
