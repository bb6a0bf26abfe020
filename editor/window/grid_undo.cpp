/*
 * Turns each grid change into a command on a QUndoStack that holds the touched rows before and
 * after. Scope snapshots the whole grid and RowScope copies a span of rows when constructed; their
 * destructors compare against the grid as it is then and record only what differs. Undo and redo
 * go through Apply, which writes rows back and reports the touched span to the after-change
 * callback. Consecutive commands with the same non-negative key merge when they cover the same
 * rows in the same order.
 */
#include "editor/window/grid_undo.h"

#include <QAction>
#include <QUndoCommand>

#include <algorithm>
#include <utility>

namespace vx {

// One step: the rows a change touched. The change is already made when the step is
// pushed, so the first redo (which QUndoStack runs on push) writes nothing.
class GridUndoCommand : public QUndoCommand {
public:
    GridUndoCommand(GridUndo& owner, const QString& text, std::vector<GridUndo::RowChange> changes,
                    int mergeKey)
        : QUndoCommand(text), owner_(owner), changes_(std::move(changes)), mergeKey_(mergeKey) {}

    void undo() override { owner_.Apply(changes_, true); }
    void redo() override {
        // The pushed_ flag skips the redo that push runs, since the grid already holds the change;
        // later redos write the after rows.
        if (pushed_) {
            owner_.Apply(changes_, false);
        }
        pushed_ = true;
    }
    // QUndoStack never merges a command whose id is -1, so only keys given by RowScope callers
    // join steps.
    int id() const override { return mergeKey_; }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const GridUndoCommand*>(other);
        if (next->changes_.size() != changes_.size()) {
            return false;
        }
        for (size_t i = 0; i < changes_.size(); ++i) {
            if (changes_[i].row != next->changes_[i].row) {
                return false;
            }
        }
        // Keeps this step's before rows and takes the newer after rows: digits typed as before ""
        // after "1", then before "1" after "12", merge into before "" after "12", so one undo
        // clears both.
        for (size_t i = 0; i < changes_.size(); ++i) {
            changes_[i].after = next->changes_[i].after;
        }
        return true;
    }

private:
    GridUndo& owner_;
    std::vector<GridUndo::RowChange> changes_;
    int mergeKey_;
    bool pushed_ = false;
};

GridUndo::GridUndo(ProgramGrid& grid, QObject* parent) : QObject(parent), grid_(grid) {}

void GridUndo::SetAfterChange(std::function<void(int, int)> afterChange) {
    afterChange_ = std::move(afterChange);
}

void GridUndo::Record(const QString& text, const GridEdit& edit) {
    Record(text, edit.Changes());
}

void GridUndo::Record(const QString& text, std::vector<RowChange> changes, int mergeKey) {
    if (changes.empty()) {
        return;
    }
    stack_.push(new GridUndoCommand(*this, text, std::move(changes), mergeKey));
}

void GridUndo::Apply(const std::vector<RowChange>& changes, bool undo) {
    // Starting first above every row and last at 0 means first <= last fails for an empty list, so
    // the callback is skipped.
    int first = kGridRows;
    int last = 0;
    for (const RowChange& change : changes) {
        grid_.SetRow(change.row, undo ? change.before : change.after);
        first = std::min(first, change.row);
        last = std::max(last, change.row);
    }
    if (afterChange_ && first <= last) {
        afterChange_(first, last);
    }
}

GridUndo::Scope::Scope(GridUndo& undo, QString text)
    : undo_(undo), text_(std::move(text)), before_(TakeSnapshot(undo.grid_)) {}

GridUndo::Scope::~Scope() {
    undo_.Record(text_, GridEdit(before_, undo_.grid_));
}

GridUndo::RowScope::RowScope(GridUndo& undo, QString text, int firstRow, int lastRow, int mergeKey)
    : undo_(undo), text_(std::move(text)), first_(std::max(firstRow, 1)), mergeKey_(mergeKey) {
    // Rows are clamped to 1..kGridRows-1; a request for 0..3 copies rows 1..3.
    for (int row = first_; row <= std::min(lastRow, kGridRows - 1); ++row) {
        before_.push_back(undo_.grid_.Row(row));
    }
}

GridUndo::RowScope::~RowScope() {
    std::vector<RowChange> changes;
    for (size_t i = 0; i < before_.size(); ++i) {
        const int row = first_ + static_cast<int>(i);
        const GridRow& now = undo_.grid_.Row(row);
        // Only the columns from ColLabel on are compared, so a difference in earlier columns alone
        // records nothing.
        if (!std::equal(now.begin() + ColLabel, now.end(), before_[i].begin() + ColLabel)) {
            changes.push_back({row, before_[i], now});
        }
    }
    undo_.Record(text_, std::move(changes), mergeKey_);
}

QAction* GridUndo::CreateUndoAction(QObject* parent, const QString& text) {
    auto* action = new QAction(text, parent);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // The action starts with the stack's current state and then follows its canUndoChanged signal.
    action->setEnabled(stack_.canUndo());
    connect(&stack_, &QUndoStack::canUndoChanged, action, &QAction::setEnabled);
    connect(action, &QAction::triggered, &stack_, &QUndoStack::undo);
    return action;
}

QAction* GridUndo::CreateRedoAction(QObject* parent, const QString& text) {
    auto* action = new QAction(text, parent);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    action->setEnabled(stack_.canRedo());
    connect(&stack_, &QUndoStack::canRedoChanged, action, &QAction::setEnabled);
    connect(action, &QAction::triggered, &stack_, &QUndoStack::redo);
    return action;
}

} // namespace vx
