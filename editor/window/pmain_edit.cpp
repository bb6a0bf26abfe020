// The edit commands of the main window: grid editing, undo and redo, find and replace,
// and the row commands of the grid's context menu.

#include "common/platform/handle_table.h"
#include "editor/window/drop_combo.h"
#include "editor/window/find.h"
#include "editor/window/grid_editing.h"
#include "editor/window/grid_undo.h"
#include "editor/window/pmain.h"
#include "editor/window/program_table_model.h"
#include "editor/window/program_view.h"
#include "editor/window/replace.h"
#include "editor/window/text_convert.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

// Order matters: the undo stack is built first because the editing parts take its pointer, and
// each control pointer is copied as it stands now, so Program, Act, Functions and the digit and
// operator buttons must already exist when this runs.
void TFrmPrg::SetUpEditing() {
    undo_ = new vx::GridUndo(grid_, this);
    vx::GridEditingParts parts;
    parts.grid = &grid_;
    parts.catalogues = &catalogues_;
    parts.labels = &labels_;
    parts.view = Program;
    parts.model = model_.get();
    parts.images = images_.get();
    parts.undo = undo_;
    parts.window = this;
    parts.act = Act;
    parts.functions = Functions;
    parts.operators = DgtOperator;
    parts.digits = DgtDigit;
    parts.level = [this] { return level_; };
    parts.text = [this](std::string_view key) { return Text(key); };
    // The column move is posted, not called, so it runs later from the message queue after the
    // current event. A negative delta such as -1 wraps to the largest uintptr_t, and the handler
    // of kMoveColumnMessage must cast it back.
    parts.postMoveColumn = [this](int delta) {
        vx::PostMessage(Handle(), kMoveColumnMessage, static_cast<uintptr_t>(delta), 0);
    };
    editing_ = new vx::GridEditing(parts, this);

    // Undo and redo go in front of cm_find with a separator after them, so the edit menu reads
    // undo, redo, separator, then the find items.
    cm_undo = undo_->CreateUndoAction(cm_edit, "&Cofnij");
    cm_undo->setObjectName("cm_undo");
    cm_redo = undo_->CreateRedoAction(cm_edit, "&Ponów");
    cm_redo->setObjectName("cm_redo");
    cm_edit->insertAction(cm_find, cm_undo);
    cm_edit->insertAction(cm_find, cm_redo);
    cm_edit->insertSeparator(cm_find);

    // The replace dialog is created once here and reused by each replace command.
    FrmPRepl = new TFrmPRepl(this);

    // Tool buttons are paired with the same handler as their menu item, so New, Open and Save
    // behave the same from either control.
    const std::pair<QAction*, void (TFrmPrg::*)()> commands[] = {
        {cm_new, &TFrmPrg::cm_newClick},       {ButNew, &TFrmPrg::cm_newClick},
        {cm_open, &TFrmPrg::cm_openClick},     {ButOpen, &TFrmPrg::cm_openClick},
        {cm_save, &TFrmPrg::cm_saveClick},     {ButSave, &TFrmPrg::cm_saveClick},
        {cm_export, &TFrmPrg::cm_exportClick}, {cm_find, &TFrmPrg::cm_findClick},
        {cm_agin, &TFrmPrg::cm_aginClick},     {cm_repl, &TFrmPrg::cm_replClick},
        {cm_copy, &TFrmPrg::cm_copyClick},     {cm_cut, &TFrmPrg::cm_cutClick},
        {cm_paste, &TFrmPrg::cm_pasteClick},   {cm_delete, &TFrmPrg::cm_deleteClick},
    };
    for (const auto& [action, handler] : commands) {
        connect(action, &QAction::triggered, this, handler);
    }
}

// The target cell is fixed when the menu opens, so cut, paste and delete act on that cell even if
// the current cell changes before an item is clicked. The search position is moved there too, so
// find-again starts from it.
void TFrmPrg::PopupMenu1Popup(const QPoint& at) {
    menuTarget_ = editing_->TargetCell();
    editing_->SetSearchPosition(menuTarget_);
    // Paste is offered only when a copy or cut has filled the row buffer.
    cm_paste->setEnabled(!rowBuffer_.Empty());
    // The position arrives in viewport coordinates; popup needs screen coordinates.
    PopupMenu1->popup(Program->viewport()->mapToGlobal(at));
}

void TFrmPrg::cm_copyClick() {
    editing_->CopyBlock(rowBuffer_);
}

void TFrmPrg::cm_cutClick() {
    editing_->CutBlock(rowBuffer_, menuTarget_);
}

void TFrmPrg::cm_pasteClick() {
    editing_->PasteBlock(rowBuffer_, menuTarget_);
}

void TFrmPrg::cm_deleteClick() {
    editing_->DeleteBlock(rowBuffer_, menuTarget_);
}

// The open cell editor is closed first, so the grid the dialog and search read holds no edit in
// progress.
void TFrmPrg::cm_findClick() {
    editing_->CloseEditor();
    if (vx::RunFindDialog(this, search_)) {
        // A confirmed dialog runs the first search at once through the find-again path.
        cm_aginClick();
    }
}

void TFrmPrg::cm_aginClick() {
    // With neither a find nor a replace defined there is nothing to repeat, so a warning is shown
    // and nothing moves.
    if (!search_.findActive && !search_.replaceActive) {
        QMessageBox::warning(this, vx::ToQString(Text("INF_20")), vx::ToQString(Text("NO_AGN")));
        return;
    }
    editing_->CloseEditor();
    // The search starts from the editing search position, which the context menu sets to its
    // target cell.
    const vx::FindAgainOutcome outcome = vx::FindAgain(search_, grid_, editing_->SearchPosition());
    switch (outcome.result) {
    case vx::FindAgainResult::Found: {
        const vx::CellPosition at = outcome.position;
        // The found cell is scrolled to the top of the view before it becomes current.
        Program->scrollTo(model_->IndexOf(at.column, at.row), QAbstractItemView::PositionAtTop);
        editing_->CellMode(at.row, at.column);
        // One column right and back: the found cell is entered anew.
        vx::PostMessage(Handle(), kMoveColumnMessage, 1, 0);
        vx::PostMessage(Handle(), kMoveColumnMessage, static_cast<uintptr_t>(-1), 0);
        break;
    }
    case vx::FindAgainResult::NotFound:
        QMessageBox::warning(this, vx::ToQString(Text("INF_20")),
                             vx::ToQString(vx::NotFoundText(Text("NO_FND"), search_)));
        break;
    // Both outcomes end silently, with no message and no move.
    case vx::FindAgainResult::NothingToFind:
    case vx::FindAgainResult::ReplaceOnly:
        break;
    }
}

void TFrmPrg::cm_replClick() {
    editing_->CloseEditor();
    vx::RunReplaceDialog(*FrmPRepl, search_);
}
