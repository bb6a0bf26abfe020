/*
 * Keeps the label table (row and label text from the label column) and the list of jump rows, and
 * converts jump targets between labels and line numbers. Lines are 0-based and grid rows 1-based,
 * so line n is row n + 1. LabelsToNumbers and NumbersToLabels rebuild both lists first, because
 * they read them to decide what to rewrite.
 */
#include "editor/model/labels.h"

#include "common/platform/utf8.h"
#include "editor/model/cell_notation.h"
#include "editor/model/number_text.h"

#include <algorithm>
#include <unordered_set>

namespace vx {
namespace {

// The program line a jump's parameter X encodes to, when it names a grid row.
std::optional<int> TargetLine(const ProgramGrid& grid, int row, const Catalogues& catalogues) {
    const EncodeResult encoded = EncodeCell(grid, ColParam1, row, kJumpFunction, catalogues);
    if (!encoded.valid || encoded.word >= static_cast<OperandWord>(kProgramLines)) {
        return std::nullopt;
    }
    return static_cast<int>(encoded.word);
}

std::string AutoLabel(unsigned number) {
    return std::string(kAutoLabelPrefix) + std::to_string(number);
}

} // namespace

bool ReadsAsInteger(std::string_view text) {
    return ParseInteger(text).has_value();
}

// Gives the auto label with the smallest number that no row uses: with numbers 1 and 3 taken it
// returns 2. The loop ends because only a limited number of rows can block it.
std::string NextAutoLabel(const ProgramGrid& grid) {
    std::unordered_set<std::string> used;
    for (int row = 1; row < kGridRows; ++row) {
        used.insert(grid.Cell(ColLabel, row));
    }
    for (unsigned number = 1;; ++number) {
        std::string label = AutoLabel(number);
        if (!used.contains(label)) {
            return label;
        }
    }
}

void LabelBook::RebuildLabelTable(const ProgramGrid& grid) {
    labels_.clear();
    for (int row = 1; row < kGridRows; ++row) {
        const std::string& label = grid.Cell(ColLabel, row);
        if (!label.empty()) {
            // Labels are stored cut to kLabelMaxChars characters, so lookups must pass cut text,
            // as RebuildJumpList and LabelsToNumbers do.
            labels_.push_back({static_cast<std::uint16_t>(row), Utf8Cut(label, kLabelMaxChars)});
        }
    }
}

void LabelBook::RebuildJumpList(const ProgramGrid& grid, const Catalogues& catalogues) {
    jumps_.clear();
    for (int row = 1; row < kGridRows; ++row) {
        if (!catalogues.functions.IsJumpFunction(grid.Cell(ColFunction, row))) {
            continue;
        }
        const std::string& target = grid.Cell(ColParam1, row);
        const EncodeResult encoded = EncodeCell(grid, ColParam1, row, kJumpFunction, catalogues);
        const bool number =
            encoded.valid && encoded.word <= static_cast<OperandWord>(kProgramLines);
        const bool unresolved = !encoded.valid && encoded.word == kUnresolvedWord;
        // A row whose X text names no label and does not encode to a number stays out. Rows are
        // added in row order, so the list starts sorted.
        if (number || unresolved || FindLabelRow(Utf8Cut(target, kLabelMaxChars)) != 0) {
            jumps_.push_back(row);
        }
    }
}

void LabelBook::AddJumpRow(int row) {
    // Rows outside the program and duplicates are ignored, and re-sorting keeps the list in row
    // order.
    if (ProgramGrid::IsProgramRow(row) &&
        std::find(jumps_.begin(), jumps_.end(), row) == jumps_.end()) {
        jumps_.push_back(row);
        std::sort(jumps_.begin(), jumps_.end());
    }
}

void LabelBook::Clear() {
    labels_.clear();
    jumps_.clear();
}

void LabelBook::LabelsToNumbers(ProgramGrid& grid, const Catalogues& catalogues) {
    RebuildLabelTable(grid);
    RebuildJumpList(grid, catalogues);
    for (const int row : jumps_) {
        const std::string target = Utf8Cut(grid.Cell(ColParam1, row), kLabelMaxChars);
        // A target that already reads as an integer is left alone. A found label on row 10 becomes
        // word 9.
        if (ReadsAsInteger(target)) {
            continue;
        }
        const int targetRow = FindLabelRow(target);
        if (targetRow == 0) {
            continue; // no such label: the text stays and validation reports it
        }
        DecodeCell(grid, ColParam1, row, static_cast<OperandWord>(targetRow - 1), kJumpFunction,
                   catalogues);
    }
}

void LabelBook::NumbersToLabels(ProgramGrid& grid, const Catalogues& catalogues) {
    RebuildLabelTable(grid);
    RebuildJumpList(grid, catalogues);

    std::unordered_set<std::string> used;
    for (int row = 1; row < kGridRows; ++row) {
        used.insert(grid.Cell(ColLabel, row));
    }
    unsigned nextNumber = 1;
    for (const int row : jumps_) {
        const auto line = TargetLine(grid, row, catalogues);
        if (!line) {
            continue;
        }
        const int targetRow = *line + 1;
        // A target row that already has a label keeps it, and the second pass reuses that label.
        if (!grid.Cell(ColLabel, targetRow).empty()) {
            continue;
        }
        // Numbers below nextNumber are all taken, so the search can go on from there.
        while (used.contains(AutoLabel(nextNumber))) {
            ++nextNumber;
        }
        std::string label = AutoLabel(nextNumber);
        grid.SetCell(ColLabel, targetRow, label);
        // The new label is marked as used so later rows do not take it. A second jump to the same
        // row finds the label already set and skips.
        used.insert(std::move(label));
    }

    // Rebuilt so the second pass sees the labels added above.
    RebuildLabelTable(grid);
    for (const int row : jumps_) {
        const auto line = TargetLine(grid, row, catalogues);
        if (!line) {
            continue; // no target row: the text stays
        }
        const std::string label = LabelOfRow(*line + 1);
        if (!label.empty()) {
            grid.SetCell(ColParam1, row, label);
        }
    }
}

// The first entry in row order with the exact text wins; 0 means not found, since rows start at 1.
int LabelBook::FindLabelRow(std::string_view text) const {
    for (const auto& entry : labels_) {
        if (entry.text == text) {
            return entry.row;
        }
    }
    return 0;
}

// Returns the cut text held in the table, or "" when the row has no label.
std::string LabelBook::LabelOfRow(int row) const {
    for (const auto& entry : labels_) {
        if (entry.row == row) {
            return entry.text;
        }
    }
    return {};
}

} // namespace vx
