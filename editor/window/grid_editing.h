#pragma once

#include "editor/model/catalogue.h"
#include "editor/model/edit_rules.h"
#include "editor/model/grid_search.h"
#include "editor/model/labels.h"
#include "editor/model/program_grid.h"
#include "editor/model/row_commands.h"
#include "editor/window/program_view.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <array>
#include <functional>
#include <string>
#include <string_view>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;

namespace vx {

class DropComboBox;
class GridUndo;
class ModifierImages;
class ProgramTableModel;
class CellEditorDelegate;

// What the editing of the grid works on: the window's data and controls.
struct GridEditingParts {
    ProgramGrid* grid = nullptr;
    Catalogues* catalogues = nullptr;
    LabelBook* labels = nullptr;
    ProgramView* view = nullptr;
    ProgramTableModel* model = nullptr;
    const ModifierImages* images = nullptr;
    GridUndo* undo = nullptr;
    QWidget* window = nullptr; // owner of the message boxes and of the in-cell list
    std::array<QLabel*, 5> act{};
    DropComboBox* functions = nullptr;
    DropComboBox* inCellList = nullptr;
    std::array<QPushButton*, 16> operators{};
    std::array<QPushButton*, 10> digits{};
    // The user's access level (2 may not edit).
    std::function<int()> level;
    // A text of the window's language tables.
    std::function<std::string(std::string_view)> text;
    // Posts the window message that moves the current column by the given amount.
    std::function<void(int)> postMoveColumn;
};

// Editing the program grid by hand: typing in cells with the key filter, the in-cell
// choice list, the checks when a cell is left, the Functions list, the operator and digit
// buttons, the modifier images, selecting rows with the mouse, dragging rows by their
// number, and the editing part of the row commands.
class GridEditing : public QObject {
    Q_OBJECT
public:
    // Widening of the Functions list while it is dropped down.
    static constexpr int kFunctionsExtraWidth = 75;

    GridEditing(const GridEditingParts& parts, QObject* parent = nullptr);
    ~GridEditing() override;

    // The in-cell choice list, created when the window is first shown.
    void SetInCellList(DropComboBox* list);

    int CurrentRow() const { return rules_.Current().row; }
    int CurrentColumn() const { return rules_.Current().column; }
    const GridSelectionRules& Selection() const { return rules_; }
    // The selected block of whole rows (the current row in cell mode).
    RowRange SelectedRows() const { return {rules_.Top(), rules_.Bottom()}; }
    // Where the next search starts: the current cell, or the cell under the mouse when the
    // context menu opened.
    CellPosition SearchPosition() const { return searchPosition_; }
    void SetSearchPosition(const CellPosition& position) { searchPosition_ = position; }
    // Catalogue index of the current row's function; -1 for none.
    int CurrentFunction() const { return currentFunction_; }
    // Whether a digit button may be used in the current cell.
    bool DigitAllowed(int digit) const;
    bool ImagesEnabled() const { return imagesEnabled_; }

    // Makes a cell current (the checks of the cell left run as for a click).
    void SetCurrentCell(int row, int column);
    // Moves the current column (window message 1026); stays within the grid's columns.
    void MoveColumn(int delta);
    // Ends in-cell editing, keeping what was typed.
    void CloseEditor();
    // Cell mode: editing allowed, single cells selected.
    void CellMode(int row, int column);
    // Row mode with the rows top..bottom selected.
    void SelectRows(int top, int bottom);
    // Shows the modifier images (and writes the hidden modifier column of the cell).
    void ShowModifierImages(int modifier, bool enabled);
    // Images and digit buttons for the current cell.
    void RefreshControls();
    // Double click: the in-cell choice list over the current cell.
    void OpenInCellList();
    // The grid changed behind the editing (a file was read, a command ran, undo): the
    // label table and jump list are rebuilt and the controls follow the current cell.
    void GridReplaced();

    // The context menu opens: the target cell is the one under the last mouse position.
    CellPosition TargetCell() const;
    // Row commands on the selected block; the target cell as computed when the menu opened.
    void CopyBlock(RowBuffer& buffer);
    void CutBlock(RowBuffer& buffer, const CellPosition& target);
    void DeleteBlock(RowBuffer& buffer, const CellPosition& target);
    void PasteBlock(RowBuffer& buffer, const CellPosition& target);

    // Called from the cell editor: the edited text of a cell.
    void CommitCell(int column, int row, const QString& text);
    // Called for every cell editor the grid opens.
    void EditorCreated(QLineEdit* editor, int column);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void ShowLeaveMessage(LeaveMessage message);
    void ApplyMode();
    void ApplySelection();
    bool HandleKey(QKeyEvent* event, QLineEdit* editor);
    bool HandleMousePress(QMouseEvent* event);
    bool HandleMouseRelease(QMouseEvent* event);
    void WriteCell(int column, int row, const std::string& text, const QString& what);
    void FunctionChosen(const QString& name);
    void DigitClicked(int digit);
    void ActClicked(int modifier);
    void InCellChosen(int index);
    void FunctionsDroppingDown();
    void FunctionsClosedUp();
    bool CanEdit() const;
    // Undo keys: changes recorded with the key of the open step join it. An edit (typed
    // text, a list choice) opens a step of its own that the checks of leaving its cell join;
    // digit buttons pressed one after the other in one cell share a step. Leaving the cell
    // closes the step.
    enum class StepKind { Edit, Digits };
    int OpenStep(int column, int row, StepKind kind);
    int LeaveStep(int column, int row);

    GridEditingParts parts_;
    CellEditorDelegate* delegate_ = nullptr;
    GridSelectionRules rules_;
    CellPosition searchPosition_{1, 1};
    GridSelectionRules::Cell lastKeyCell_{0, 0};
    QPoint lastMouse_;
    int currentFunction_ = -1;
    bool imagesEnabled_ = false;
    int dragFrom_ = 0; // grid row whose number is being dragged
    QRect functionsGeometry_;
    QPointer<QLineEdit> editor_;
    bool viewHandledKey_ = false; // the view passed a key on to the editor it opens
    bool reverting_ = false;      // the refused move is being taken back
    bool digits2to9_ = false;
    bool digits01_ = false;
    int lastStepKey_ = 0;
    int openStepKey_ = -1;
    StepKind openStepKind_ = StepKind::Edit;
    GridSelectionRules::Cell openStepCell_{0, 0};
};

// The cell editor of the grid: a line edit limited to the cell's length, whose text is
// handed to the editing when it is committed.
class CellEditorDelegate : public ProgramCellDelegate {
    Q_OBJECT
public:
    CellEditorDelegate(const ModifierImages& images, GridEditing& editing, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    // Ends an open editor, keeping its text.
    void EndEditing(QWidget* editor);

private:
    GridEditing& editing_;
};

} // namespace vx
