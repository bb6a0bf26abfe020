#pragma once

// Label bookkeeping: jump rows (function entry 24) name their target by the target row's
// label in the grid and by the target's program line number in files and modules.
//
// Both conversions rebuild the label table and the jump list from the grid before they
// run, so a stale table (rows dragged, labels edited) can never send a jump to a wrong
// line. A jump whose parameter X names no label, or whose number has no target row
// (unresolvable, or line 1024 and beyond), is left exactly as it stands; validation then
// reports the row.

#include "editor/model/catalogue.h"
#include "editor/model/program_grid.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct LabelEntry {
    std::uint16_t row = 0; // grid row
    std::string text;      // at most 15 characters
};

// Prefix of the labels given to unlabelled jump targets.
inline constexpr std::string_view kAutoLabelPrefix = "Lbl_";

// True when a parameter X text reads as an integer (optional sign and decimal digits, or
// "0x"/"0X" and hexadecimal digits).
bool ReadsAsInteger(std::string_view text);

// The label "Lbl_n" with the smallest n >= 1 that no row of the grid carries.
std::string NextAutoLabel(const ProgramGrid& grid);

class LabelBook {
public:
    // One record per row with a non-empty Label cell, in row order.
    void RebuildLabelTable(const ProgramGrid& grid);
    // Rows whose Function names entry 24 (ignoring case) and whose parameter X is a label
    // of the label table, or encodes to at most 1024, or is unresolvable.
    void RebuildJumpList(const ProgramGrid& grid, const Catalogues& catalogues);
    // Adds a row to the jump list once (the editor does this when a jump cell is left).
    void AddJumpRow(int row);
    // Frees both (clearing the program).
    void Clear();

    // Labels to numbers: each jump's parameter X label becomes the target's program line
    // number (decoded with entry 24 as the function). Texts that read as integers stay;
    // texts that name no label stay as they are.
    void LabelsToNumbers(ProgramGrid& grid, const Catalogues& catalogues);

    // Numbers to labels: unlabelled target rows get "Lbl_n", the label table is rebuilt,
    // and each jump's parameter X shows its target's label. Jumps without a target row
    // keep their text.
    void NumbersToLabels(ProgramGrid& grid, const Catalogues& catalogues);

    const std::vector<LabelEntry>& LabelTable() const { return labels_; }
    const std::vector<int>& JumpList() const { return jumps_; }

    // Grid row of the first label table entry with exactly this text; 0 when none.
    int FindLabelRow(std::string_view text) const;
    // Text of the first label table entry of a grid row; empty when none.
    std::string LabelOfRow(int row) const;

private:
    std::vector<LabelEntry> labels_;
    std::vector<int> jumps_;
};

} // namespace vx
