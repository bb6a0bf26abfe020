/*
 * GridEditing ties the program grid view to the grid model and the window's controls. It installs
 * a CellEditorDelegate and filters key and mouse events on the view, its viewport, open line
 * editors and the modifier labels. Every change goes through GridUndo scopes. rules_
 * (GridSelectionRules) decides between cell and row selection and whether editing is allowed, and
 * ApplyMode and ApplySelection copy that decision into the view. Cell writes carry an undo step
 * key, so digits pressed in one cell merge into one step. Leaving a cell runs LeaveCell, which may
 * refuse and send the current cell back. RefreshControls recomputes the function, modifier images
 * and digit buttons after each change.
 */
#include "editor/window/grid_editing.h"

#include "editor/window/drop_combo.h"
#include "editor/window/grid_undo.h"
#include "editor/window/modifier_images.h"
#include "editor/window/program_table_model.h"
#include "editor/window/text_convert.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace vx {

namespace {

// The three columns where the modifier images and digit buttons act.
bool IsModifierColumn(int column) {
    return column == ColCondition || column == ColParam1 || column == ColParam2;
}

// Longest text an editor of the column takes.
int EditorMaxLength(int column) {
    // Any column not listed here, such as the operand columns, gets the operand limit.
    switch (column) {
    case ColLabel:
        return static_cast<int>(kLabelMaxChars);
    case ColComment:
        return static_cast<int>(kCommentMaxChars);
    case ColFunction:
        return static_cast<int>(kFunctionNameMaxChars);
    default:
        return static_cast<int>(kOperandMaxChars);
    }
}

} // namespace

GridEditing::GridEditing(const GridEditingParts& parts, QObject* parent)
    : QObject(parent), parts_(parts) {
    ProgramView* view = parts_.view;
    // Parented to the view, so the view deletes it. It reports each editor it opens back through
    // EditorCreated.
    delegate_ = new CellEditorDelegate(*parts_.images, *this, view);
    view->setItemDelegate(delegate_);
    // One item at a time; row ranges are selected explicitly by ApplySelection.
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &GridEditing::CurrentChanged);
    // The view receives the key presses and the viewport the mouse presses; both go to
    // eventFilter.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // The in-cell list was placed over one cell when opened, so it is hidden once the rows scroll.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (parts_.inCellList != nullptr) {
            parts_.inCellList->hide();
        }
    });
    for (QLabel* act : parts_.act) {
        act->installEventFilter(this);
    }
    // activated fires only on a user choice, so filling or resetting the box never writes a
    // function.
    connect(parts_.functions, &QComboBox::activated, this,
            [this](int index) { FunctionChosen(parts_.functions->itemText(index)); });
    connect(parts_.functions, &DropComboBox::DroppingDown, this,
            &GridEditing::FunctionsDroppingDown);
    connect(parts_.functions, &DropComboBox::ClosedUp, this, &GridEditing::FunctionsClosedUp);
    // Each operator button's index is the catalogue entry of the function it writes.
    for (int tag = 0; tag < static_cast<int>(parts_.operators.size()); ++tag) {
        connect(parts_.operators[static_cast<size_t>(tag)], &QPushButton::clicked, this,
                [this, tag] {
                    FunctionChosen(ToQString(parts_.catalogues->functions.Entry(tag).name));
                });
    }
    for (int digit = 0; digit < static_cast<int>(parts_.digits.size()); ++digit) {
        connect(parts_.digits[static_cast<size_t>(digit)], &QPushButton::clicked, this,
                [this, digit] { DigitClicked(digit); });
    }
    // The callback captures this; the destructor clears it so undo never calls into a destroyed
    // object.
    parts_.undo->SetAfterChange([this](int, int) {
        // Undo and redo end the step being typed: the next change starts its own.
        openStepKey_ = -1;
        GridReplaced();
    });
    ApplyMode();
}

GridEditing::~GridEditing() {
    parts_.undo->SetAfterChange({});
}

void GridEditing::SetInCellList(DropComboBox* list) {
    parts_.inCellList = list;
    connect(list, &QComboBox::activated, this, &GridEditing::InCellChosen);
}

// Editing needs both the rules' editing mode and a level below 2.
bool GridEditing::CanEdit() const {
    return rules_.Editing() && parts_.level() < 2;
}

bool GridEditing::DigitAllowed(int digit) const {
    // Digits 0 and 1 follow digits01_, and 2 to 9 follow digits2to9_. For example, digit 5 is
    // allowed only when digits2to9_ is set and the level is below 2.
    return parts_.level() < 2 && (digit <= 1 ? digits01_ : digits2to9_);
}

void GridEditing::ApplyMode() {
    ProgramView* view = parts_.view;
    view->setSelectionBehavior(rules_.RowSelect() ? QAbstractItemView::SelectRows
                                                  : QAbstractItemView::SelectItems);
    // Typing opens an editor only while CanEdit holds; otherwise keys still reach HandleKey, which
    // swallows them.
    view->setEditTriggers(CanEdit()
                              ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                              : QAbstractItemView::NoEditTriggers);
}

void GridEditing::ApplySelection() {
    const ProgramTableModel* model = parts_.model;
    QItemSelection selection;
    // Row mode selects from the label column to the comment column over the rows from Top to
    // Bottom.
    if (rules_.RowSelect()) {
        selection.select(model->IndexOf(ColLabel, rules_.Top()),
                         model->IndexOf(ColComment, rules_.Bottom()));
    } else {
        const QModelIndex current = model->IndexOf(CurrentColumn(), CurrentRow());
        selection.select(current, current);
    }
    parts_.view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void GridEditing::CurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // reverting_ stops the nested call caused when a refused move sets the previous index back.
    if (reverting_ || !current.isValid()) {
        return;
    }
    if (previous.isValid() && previous != current) {
        const int row = ProgramTableModel::GridRow(previous);
        const int column = previous.column();
        LeaveOutcome outcome;
        {
            // The leave check runs in an undo scope keyed by the cell's open step, so a correction
            // made on leaving joins the typing step. LeaveStep also closes that step.
            GridUndo::RowScope scope(*parts_.undo, "edycja", row, row, LeaveStep(column, row));
            outcome = LeaveCell(*parts_.grid, *parts_.labels, *parts_.catalogues, column, row);
        }
        // Refused: the previous cell becomes current again in cell mode, and the function and
        // images are cleared.
        if (outcome.refused) {
            reverting_ = true;
            parts_.view->selectionModel()->setCurrentIndex(previous,
                                                           QItemSelectionModel::ClearAndSelect);
            reverting_ = false;
            rules_.CellMode(row, column);
            ApplyMode();
            currentFunction_ = -1;
            ShowModifierImages(0, false);
            // After the press that tried to move has finished selecting.
            QTimer::singleShot(0, this, [this] {
                ApplySelection();
                ShowLeaveMessage(LeaveMessage::UnknownFunction);
            });
            return;
        }
        if (outcome.message != LeaveMessage::None) {
            // Here the move stands and the message only follows it.
            QTimer::singleShot(0, this,
                               [this, message = outcome.message] { ShowLeaveMessage(message); });
        }
    }
    const int row = ProgramTableModel::GridRow(current);
    rules_.SetCurrent(row, current.column());
    // The next find again starts after the new current cell.
    searchPosition_ = {row, current.column()};
    if (parts_.inCellList != nullptr) {
        parts_.inCellList->hide();
    }
    ApplySelection();
    RefreshControls();
}

void GridEditing::ShowLeaveMessage(LeaveMessage message) {
    if (message == LeaveMessage::UnknownFunction) {
        QMessageBox box(QMessageBox::Critical, ToQString(parts_.text("INF_20")),
                        ToQString(parts_.text("INF_IF")), QMessageBox::Ok, parts_.window);
        box.exec();
    } else if (message == LeaveMessage::UnknownLabel) {
        // This box has Ok as its only button, so it only informs.
        QMessageBox box(QMessageBox::Question, ToQString(parts_.text("INF_21") + "?"),
                        ToQString(parts_.text("INF_IL")), QMessageBox::Ok, parts_.window);
        box.exec();
    }
}

void GridEditing::SetCurrentCell(int row, int column) {
    const QModelIndex index = parts_.model->IndexOf(column, row);
    if (!index.isValid()) {
        return;
    }
    // Setting the same index emits no currentChanged, so the rules, selection and controls are
    // refreshed here instead.
    if (index == parts_.view->currentIndex()) {
        rules_.SetCurrent(row, column);
        ApplySelection();
        RefreshControls();
        return;
    }
    // NoUpdate leaves the selection to CurrentChanged, which calls ApplySelection.
    parts_.view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void GridEditing::MoveColumn(int delta) {
    // The column is clamped to the columns from ColLabel to the last column, so a move past either
    // end stays on the edge column.
    const int column =
        std::clamp(CurrentColumn() + delta, static_cast<int>(ColLabel), kGridColumns - 1);
    SetCurrentCell(CurrentRow(), column);
}

void GridEditing::CloseEditor() {
    if (editor_ != nullptr) {
        // EndEditing commits before it closes, so the typed text reaches CommitCell first.
        delegate_->EndEditing(editor_);
    }
}

void GridEditing::CellMode(int row, int column) {
    // A column left of ColLabel is taken as ColLabel, so a row-number cell maps to the label cell.
    rules_.CellMode(row, std::max(column, static_cast<int>(ColLabel)));
    ApplyMode();
    // CurrentColumn now reports the column the rules settled on.
    SetCurrentCell(row, CurrentColumn());
    ApplySelection();
}

void GridEditing::SelectRows(int top, int bottom) {
    // Closed first, so pending text is committed against the old selection.
    CloseEditor();
    rules_.SelectRows(top, bottom);
    ApplyMode();
    SetCurrentCell(rules_.Current().row, std::max(CurrentColumn(), static_cast<int>(ColLabel)));
    ApplySelection();
}

void GridEditing::ShowModifierImages(int modifier, bool enabled) {
    // ShowModifier decides whether images apply to this cell. Its answer is kept for ActClicked.
    const bool shown = ShowModifier(*parts_.grid, CurrentColumn(), CurrentRow(), modifier, enabled);
    imagesEnabled_ = shown;
    for (int g = 0; g < ModifierImages::kGroups; ++g) {
        // With modifier 2 shown, group 2 is drawn pressed and the others normal; when images are
        // not shown, every group is disabled.
        const auto kind = !shown          ? ModifierImages::Disabled
                          : g == modifier ? ModifierImages::Pressed
                                          : ModifierImages::Normal;
        QLabel* act = parts_.act[static_cast<size_t>(g)];
        act->setPixmap(parts_.images->Image(g, kind));
        act->setEnabled(shown);
    }
}

void GridEditing::RefreshControls() {
    // Kept for HandleKey, which passes it to FilterKey.
    currentFunction_ = RowFunctionLoose(*parts_.grid, parts_.catalogues->functions, CurrentRow());
    const CellControls controls =
        ControlsForCell(*parts_.grid, *parts_.catalogues, CurrentColumn(), CurrentRow());
    ShowModifierImages(controls.modifier, controls.imagesEnabled);
    digits2to9_ = controls.digits2to9;
    digits01_ = controls.digits01;
    for (int digit = 0; digit < static_cast<int>(parts_.digits.size()); ++digit) {
        parts_.digits[static_cast<size_t>(digit)]->setEnabled(DigitAllowed(digit));
    }
}

void GridEditing::GridReplaced() {
    // An undo, redo or row move may change any row, so the label table and jump list are rebuilt
    // from the whole grid.
    parts_.labels->RebuildLabelTable(*parts_.grid);
    parts_.labels->RebuildJumpList(*parts_.grid, *parts_.catalogues);
    if (parts_.inCellList != nullptr) {
        parts_.inCellList->hide();
    }
    RefreshControls();
}

void GridEditing::OpenInCellList() {
    DropComboBox* list = parts_.inCellList;
    if (parts_.level() >= 2 || list == nullptr) {
        return;
    }
    CloseEditor();
    const int row = CurrentRow();
    const int column = CurrentColumn();
    const InCellChoices choices =
        InCellChoicesFor(*parts_.grid, *parts_.catalogues, *parts_.labels, column, row);
    // A beep leaves the list as it was; with no choices to show, the cleared list is hidden.
    if (choices.beep) {
        QApplication::beep();
        return;
    }
    list->clear();
    if (!choices.show) {
        list->hide();
        return;
    }
    for (const std::string& item : choices.items) {
        list->addItem(ToQString(item));
    }
    // Over the cell, widened to the left by two scroll-bar widths.
    ProgramView* view = parts_.view;
    const QRect cell = view->visualRect(parts_.model->IndexOf(column, row));
    const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QPoint origin = view->viewport()->mapTo(parts_.window, QPoint(0, 0));
    // The list is widened to the left by two scroll-bar widths. With a 16-pixel bar, it starts 31
    // pixels left of the cell, one pixel below its top, and is the cell width plus 32 wide, so it
    // ends one pixel past the cell's right edge.
    list->setGeometry(origin.x() + cell.left() - 2 * bar + 1, origin.y() + cell.top() + 1,
                      cell.width() + 2 * bar, list->sizeHint().height());
    // The entry matching the cell's current text is preselected.
    list->setCurrentIndex(PreselectedChoice(choices.items, parts_.grid->Cell(column, row)));
    list->show();
    list->raise();
    // Opened at once, so one click or key makes the choice.
    list->showPopup();
}

void GridEditing::InCellChosen(int index) {
    DropComboBox* list = parts_.inCellList;
    if (index < 0 || index >= list->count()) {
        return;
    }
    const int row = CurrentRow();
    const int column = CurrentColumn();
    WriteCell(column, row, ToUtf8(list->itemText(index)), "wybór");
    // Modifier columns take the controls ControlsAfterChoice gives instead of the full refresh.
    if (IsModifierColumn(column)) {
        currentFunction_ = RowFunctionLoose(*parts_.grid, parts_.catalogues->functions, row);
        const CellControls controls =
            ControlsAfterChoice(*parts_.grid, *parts_.catalogues, column, row);
        ShowModifierImages(controls.modifier, controls.imagesEnabled);
    } else {
        RefreshControls();
    }
}

int GridEditing::OpenStep(int column, int row, StepKind kind) {
    const GridSelectionRules::Cell cell{row, column};
    // A new step key is opened unless this change and the open step are both digits in the same
    // cell. Digits 1 then 2 in one cell share a key, while an edit after them starts a new one.
    if (kind != StepKind::Digits || openStepKind_ != StepKind::Digits || openStepKey_ < 0 ||
        !(openStepCell_ == cell)) {
        openStepKey_ = ++lastStepKey_;
        openStepKind_ = kind;
        openStepCell_ = cell;
    }
    return openStepKey_;
}

int GridEditing::LeaveStep(int column, int row) {
    // The open key is returned only when it belongs to the cell being left, and -1 otherwise. The
    // step is closed either way.
    const int key = openStepCell_ == GridSelectionRules::Cell{row, column} ? openStepKey_ : -1;
    openStepKey_ = -1;
    return key;
}

void GridEditing::WriteCell(int column, int row, const std::string& text, const QString& what) {
    GridUndo::RowScope scope(*parts_.undo, what, row, row, OpenStep(column, row, StepKind::Edit));
    parts_.grid->SetCell(column, row, text);
}

void GridEditing::CommitCell(int column, int row, const QString& text) {
    std::string value = ToUtf8(text);
    if (column == ColLabel) {
        // Labels are normalized before the comparison, so a label that normalizes to the stored
        // text writes nothing.
        value = FixLabel(value);
    }
    // An unchanged value writes nothing and adds no undo step.
    if (value != parts_.grid->Cell(column, row)) {
        WriteCell(column, row, value, "edycja");
    }
    if (row == CurrentRow()) {
        RefreshControls();
    }
}

void GridEditing::EditorCreated(QLineEdit* editor, int column) {
    editor_ = editor;
    editor->setMaxLength(EditorMaxLength(column));
    // The editor's keys go through HandleKey too, with the editor's own text as context.
    editor->installEventFilter(this);
}

void GridEditing::FunctionChosen(const QString& name) {
    if (parts_.level() >= 2) {
        return;
    }
    CloseEditor();
    // Moving first runs LeaveCell on the cell being left, before the function is written into this
    // row.
    SetCurrentCell(CurrentRow(), ColCondition);
    WriteCell(ColFunction, CurrentRow(), ToUtf8(name), "funkcja");
    RefreshControls();
}

void GridEditing::DigitClicked(int digit) {
    const int column = CurrentColumn();
    if (!IsModifierColumn(column) || !DigitAllowed(digit)) {
        return;
    }
    if (parts_.inCellList != nullptr) {
        parts_.inCellList->hide();
    }
    CloseEditor();
    const int row = CurrentRow();
    DigitEffect effect = DigitEffect::None;
    {
        GridUndo::RowScope scope(*parts_.undo, "cyfra", row, row,
                                 OpenStep(column, row, StepKind::Digits));
        effect = ApplyDigit(*parts_.grid, *parts_.catalogues, column, row, digit);
    }
    // Once a constant is written, the modifier images no longer apply.
    if (effect == DigitEffect::WroteConstant) {
        ShowModifierImages(0, false);
    }
}

void GridEditing::ActClicked(int modifier) {
    if (!IsModifierColumn(CurrentColumn()) || !imagesEnabled_) {
        return;
    }
    CloseEditor();
    {
        // ShowModifier may change the row, so it runs inside an undo scope for the current row, as
        // a step of its own.
        GridUndo::RowScope scope(*parts_.undo, "modyfikator", CurrentRow(), CurrentRow());
        ShowModifierImages(modifier, true);
    }
    // One column right now and back through the message queue: the cell is drawn anew.
    MoveColumn(1);
    parts_.postMoveColumn(-1);
}

void GridEditing::FunctionsDroppingDown() {
    DropComboBox* functions = parts_.functions;
    // The box is widened to the left while its list is open; the old geometry is kept for
    // FunctionsClosedUp.
    functionsGeometry_ = functions->geometry();
    functions->setGeometry(functionsGeometry_.adjusted(-kFunctionsExtraWidth, 0, 0, 0));
}

void GridEditing::FunctionsClosedUp() {
    // Without a matching drop-down, nothing is restored; the reset makes a second close do
    // nothing.
    if (functionsGeometry_.isValid()) {
        parts_.functions->setGeometry(functionsGeometry_);
        functionsGeometry_ = QRect();
    }
}

CellPosition GridEditing::TargetCell() const {
    // lastMouse_ is the last press; a press outside every cell falls back to the current cell.
    const QModelIndex index = parts_.view->indexAt(lastMouse_);
    if (!index.isValid()) {
        return {CurrentRow(), CurrentColumn()};
    }
    return {ProgramTableModel::GridRow(index),
            std::max(index.column(), static_cast<int>(ColLabel))};
}

void GridEditing::CopyBlock(RowBuffer& buffer) {
    CloseEditor();
    {
        // A whole-grid undo scope, since copying may touch the labels of any row.
        GridUndo::Scope scope(*parts_.undo, "kopiowanie");
        CopyRows(*parts_.grid, *parts_.labels, *parts_.catalogues, SelectedRows(), buffer);
    }
    RefreshControls();
}

void GridEditing::CutBlock(RowBuffer& buffer, const CellPosition& target) {
    CloseEditor();
    {
        GridUndo::Scope scope(*parts_.undo, "wycinanie");
        CutRows(*parts_.grid, *parts_.labels, *parts_.catalogues, SelectedRows(), buffer);
    }
    // After the rows are gone, the grid returns to cell mode at the target.
    CellMode(target.row, target.column);
    RefreshControls();
}

void GridEditing::DeleteBlock(RowBuffer& buffer, const CellPosition& target) {
    CloseEditor();
    {
        GridUndo::Scope scope(*parts_.undo, "kasowanie");
        DeleteRows(*parts_.grid, *parts_.labels, *parts_.catalogues, SelectedRows(), buffer);
    }
    CellMode(target.row, target.column);
    RefreshControls();
}

void GridEditing::PasteBlock(RowBuffer& buffer, const CellPosition& target) {
    // An empty buffer changes nothing and leaves no undo step.
    if (buffer.Empty()) {
        return;
    }
    CloseEditor();
    PasteResult result;
    {
        GridUndo::Scope scope(*parts_.undo, "wklejanie");
        result = PasteRows(*parts_.grid, *parts_.labels, *parts_.catalogues, buffer, target.row);
    }
    // The pasted rows are selected when any were pasted.
    if (result.pasted) {
        SelectRows(result.pasted->top, result.pasted->bottom);
    }
    RefreshControls();
}

bool GridEditing::HandleKey(QKeyEvent* event, QLineEdit* editor) {
    // When the view accepts a key it opens an editor and delivers the key again to it. The flag
    // lets that second delivery through without filtering it twice or counting it as a new cell.
    if (editor != nullptr && viewHandledKey_) {
        // The key the view passed on to the editor it just opened: filtered already.
        viewHandledKey_ = false;
        return false;
    }
    viewHandledKey_ = false;
    const QString text = event->text();
    // Keys without text, and shortcuts with Ctrl or Alt, go to the grid's own handling.
    if (text.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) {
        return false;
    }
    // Only the first code point of the key's text is filtered.
    const char32_t key = text.toUcs4().front();
    if (key < 0x20 && key != kBackspaceKey) {
        return false; // Enter, Tab, Escape: the grid's own handling
    }
    // A printable key is swallowed when editing is not allowed, so no editor opens.
    if (!CanEdit()) {
        return true;
    }
    const GridSelectionRules::Cell current = rules_.Current();
    const std::string cellText =
        editor != nullptr ? ToUtf8(editor->text()) : parts_.grid->Cell(current.column, current.row);
    const KeyContext context{current.column, currentFunction_, cellText,
                             !(lastKeyCell_ == current)};
    lastKeyCell_ = current;
    const ConstantWords& words = parts_.catalogues->words;
    const KeyVerdict verdict = FilterKey(context, key, parts_.catalogues->functions);
    switch (verdict) {
    case KeyVerdict::Accept:
        // Without an editor, the view will open one and send the key again; the flag marks that
        // delivery.
        viewHandledKey_ = editor == nullptr;
        return false;
    case KeyVerdict::Refuse:
        return true;
    case KeyVerdict::WriteTrue:
    case KeyVerdict::WriteFalse: {
        CloseEditor();
        // The catalogue's true or false word replaces the whole cell.
        WriteCell(current.column, current.row,
                  verdict == KeyVerdict::WriteTrue ? words.truth : words.falsity, "edycja");
        ShowModifierImages(0, false);
        return true;
    }
    case KeyVerdict::OpenList:
        OpenInCellList();
        return true;
    }
    return false;
}

bool GridEditing::HandleMousePress(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    const QModelIndex index = parts_.view->indexAt(lastMouse_);
    if (!index.isValid()) {
        return false;
    }
    const int row = ProgramTableModel::GridRow(index);
    const int column = index.column();
    if (event->button() == Qt::RightButton) {
        CloseEditor();
        // A right click closes the editor and lets the rules choose the selection; the event is
        // consumed.
        rules_.RightClick(row, std::max(column, static_cast<int>(ColLabel)));
        ApplyMode();
        SetCurrentCell(row, CurrentColumn());
        ApplySelection();
        return true;
    }
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    // A press on the row-number column starts a row drag and keeps the view from selecting.
    if (column == ColRowNumber) {
        dragFrom_ = row;
        return true;
    }
    if ((event->modifiers() & Qt::ShiftModifier) != 0) {
        CloseEditor();
        rules_.LeftClick(row, column, true);
        ApplyMode();
        SetCurrentCell(row, column);
        ApplySelection();
        return true;
    }
    // On a plain left click the rules are updated, but the event goes on so the view moves the
    // current cell itself.
    rules_.LeftClick(row, column, false);
    ApplyMode();
    return false;
}

bool GridEditing::HandleMouseRelease(QMouseEvent* event) {
    // dragFrom_ 0 marks that no drag is in progress.
    if (dragFrom_ == 0 || event->button() != Qt::LeftButton) {
        return false;
    }
    const int from = dragFrom_;
    dragFrom_ = 0;
    const QModelIndex index = parts_.view->indexAt(event->position().toPoint());
    // A release outside the cells or on the starting row ends the drag with no change, and the
    // event is still consumed.
    if (!index.isValid() || ProgramTableModel::GridRow(index) == from) {
        return true;
    }
    const int to = ProgramTableModel::GridRow(index);
    CloseEditor();
    {
        GridUndo::Scope scope(*parts_.undo, "przesunięcie wiersza");
        parts_.grid->MoveRow(from, to);
    }
    // The labels and jump list are rebuilt for the moved row.
    GridReplaced();
    return true;
}

bool GridEditing::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        if (watched == parts_.view) {
            return HandleKey(static_cast<QKeyEvent*>(event), nullptr);
        }
        if (editor_ != nullptr && watched == editor_) {
            return HandleKey(static_cast<QKeyEvent*>(event), editor_);
        }
        return false;
    }
    // Mouse events come only from the viewport; the view's own key presses are handled above.
    if (watched == parts_.view->viewport()) {
        switch (type) {
        case QEvent::MouseButtonPress:
            return HandleMousePress(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return HandleMouseRelease(static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A double click opens the in-cell list except on the row-number column, and it is
            // always consumed so the view opens no editor.
            if (mouse->button() == Qt::LeftButton &&
                parts_.view->indexAt(mouse->position().toPoint()).column() != ColRowNumber) {
                OpenInCellList();
            }
            return true;
        }
        default:
            return false;
        }
    }
    if (type == QEvent::MouseButtonPress) {
        // A press on modifier label g chooses modifier g.
        for (int g = 0; g < static_cast<int>(parts_.act.size()); ++g) {
            if (watched == parts_.act[static_cast<size_t>(g)]) {
                ActClicked(g);
                return true;
            }
        }
    }
    return false;
}

CellEditorDelegate::CellEditorDelegate(const ModifierImages& images, GridEditing& editing,
                                       QObject* parent)
    : ProgramCellDelegate(images, parent), editing_(editing) {}

QWidget* CellEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // GridEditing keeps this editor for CloseEditor and filters its keys.
    editing_.EditorCreated(editor, index.column());
    return editor;
}

void CellEditorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void CellEditorDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                      const QModelIndex& index) const {
    // The text goes to CommitCell instead of the model's setData; the model argument is ignored.
    editing_.CommitCell(index.column(), ProgramTableModel::GridRow(index),
                        static_cast<QLineEdit*>(editor)->text());
}

void CellEditorDelegate::EndEditing(QWidget* editor) {
    // commitData is emitted before closeEditor, so the text reaches CommitCell before the editor
    // is destroyed.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace vx
