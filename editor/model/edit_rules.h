#pragma once

// The rules of editing the program grid by hand: which keys a cell accepts, what the
// in-cell choice list offers, the checks made when a cell is left, the state of the
// modifier images and digit buttons, the digit buttons themselves and the selection of
// rows with the mouse. The window turns events into these calls and shows the outcome.

#include "editor/model/catalogue.h"
#include "editor/model/labels.h"
#include "editor/model/program_grid.h"

#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Catalogue index of the function a row's Function cell names (ignoring letter case and
// surrounding blanks); -1 when the cell is empty or names no entry.
int RowFunctionLoose(const ProgramGrid& grid, const FunctionCatalogue& functions, int row);

// What becomes of a key typed into a cell.
enum class KeyVerdict {
    Accept,     // typed normally
    Refuse,     // dropped
    WriteTrue,  // dropped; the cell receives TRUE (modifier images disabled)
    WriteFalse, // dropped; the cell receives FALSE (modifier images disabled)
    OpenList,   // dropped; the in-cell choice list opens as on a double click
};

inline constexpr char32_t kBackspaceKey = 0x08;

struct KeyContext {
    int column = 0;
    int function = -1;           // catalogue index of the row's function, -1 for none
    std::string_view text;       // the cell's text as edited so far
    bool firstKeyInCell = false; // no key was typed since the cell became current
};

KeyVerdict FilterKey(const KeyContext& context, char32_t key, const FunctionCatalogue& functions);

// A label as the edit leaves it: characters other than ASCII letters, digits and "_" are
// dropped, then leading characters until the first letter (labels begin with a letter),
// then the text is cut to the 13 characters a program file keeps.
std::string FixLabel(std::string_view text);

// Contents of the in-cell choice list for a cell.
struct InCellChoices {
    bool beep = false; // the row's function names no entry: a beep and no list
    bool show = false; // the list is placed over the cell and shown
    std::vector<std::string> items;
};

InCellChoices InCellChoicesFor(const ProgramGrid& grid, const Catalogues& catalogues,
                               const LabelBook& labels, int column, int row);

// Index of the item the list preselects: the last one equal to the cell's text; -1 if none.
int PreselectedChoice(const std::vector<std::string>& items, std::string_view cellText);

// Checks made when the current cell at (column, row) is left.
enum class LeaveMessage {
    None,
    UnknownFunction, // "nieznana funkcja" / "UWAGA!", error icon; the move is refused
    UnknownLabel,    // "nieznana etykieta" / "Czy na pewno?", question icon; the move goes on
};

struct LeaveOutcome {
    bool refused = false; // the cell stays current
    LeaveMessage message = LeaveMessage::None;
};

// Leaving the label column rebuilds the label table; leaving parameter X of a jump row
// checks its label and adds the row to the jump list; leaving the Function cell puts the
// catalogue's spelling of the name in place and fills an empty condition with ALWAYS.
LeaveOutcome LeaveCell(ProgramGrid& grid, LabelBook& labels, const Catalogues& catalogues,
                       int column, int row);

// State of the modifier images and the digit buttons for the current cell.
struct CellControls {
    bool imagesEnabled = false;
    int modifier = 0;        // the modifier the images show
    bool digits2to9 = false; // digit buttons 2..9 enabled
    bool digits01 = false;   // digit buttons 0 and 1 enabled
};

CellControls ControlsForCell(const ProgramGrid& grid, const Catalogues& catalogues, int column,
                             int row);

// The modifier images after a choice in the in-cell list: disabled for the constant words,
// otherwise enabled with the cell's modifier (for parameters whatever their type).
CellControls ControlsAfterChoice(const ProgramGrid& grid, const Catalogues& catalogues, int column,
                                 int row);

// Showing the modifier images with modifier n and enabled e: e is forced off when the row
// has no function text or the column is not 2, 4 or 5; the hidden modifier column of 2, 4
// and 5 receives n when enabled and 0 otherwise. Returns the enabled state shown.
bool ShowModifier(ProgramGrid& grid, int column, int row, int modifier, bool enabled);

// A digit button pressed while (column, row) is current. Only columns 2, 4 and 5 react,
// and only while the digit's button is enabled for the cell.
enum class DigitEffect {
    None,
    WroteConstant, // ALWAYS/NEVER or TRUE/FALSE written: the modifier images are disabled
    Appended,      // the digit was added to the number being typed
};

DigitEffect ApplyDigit(ProgramGrid& grid, const Catalogues& catalogues, int column, int row,
                       int digit);

// Selection of whole rows with the mouse, and the two modes of the grid.
class GridSelectionRules {
public:
    struct Cell {
        int row = 1;
        int column = 1;
        bool operator==(const Cell&) const = default;
    };

    // Right button: the clicked cell becomes current; a click outside the selected rows
    // (or with range selection off) selects the clicked row and switches to row mode.
    void RightClick(int row, int column);
    // Left button: without Shift the cell becomes the anchor and the grid goes to cell
    // mode; with Shift the rows from the anchor to the clicked row are selected in row mode.
    void LeftClick(int row, int column, bool shift);
    // The current cell moved by other means (keys, commands): in cell mode the selection
    // follows it.
    void SetCurrent(int row, int column);
    // Cell editing again with a single cell selected (after a delete).
    void CellMode(int row, int column);
    // Select a block of rows in row mode (after a paste).
    void SelectRows(int top, int bottom);

    Cell Current() const { return current_; }
    Cell Anchor() const { return anchor_; }
    int Top() const { return top_; }
    int Bottom() const { return bottom_; }
    bool Editing() const { return editing_; }
    bool RowSelect() const { return rowSelect_; }
    bool RangeSelect() const { return rangeSelect_; }

private:
    void RowMode();

    Cell current_;
    Cell anchor_;
    int top_ = 1;
    int bottom_ = 1;
    bool editing_ = true;
    bool rowSelect_ = false;
    bool rangeSelect_ = true; // on at start
};

} // namespace vx
