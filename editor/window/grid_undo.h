#pragma once

#include "editor/model/grid_edit.h"
#include "editor/model/program_grid.h"

#include <QObject>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <vector>

class QAction;

namespace vx {

// Undo and redo of the changes made to the program grid: cell edits, the row commands,
// paste and delete, row moves. Each change is recorded after it was made, as the rows it
// touched with their contents before and after; undo writes the old rows back.
class GridUndo : public QObject {
    Q_OBJECT
public:
    using RowChange = GridEdit::RowChange;

    explicit GridUndo(ProgramGrid& grid, QObject* parent = nullptr);

    QUndoStack* Stack() { return &stack_; }

    // Called after an undo or a redo wrote rows back, with the first and last grid row it
    // touched (labels and selection are the window's to refresh).
    void SetAfterChange(std::function<void(int firstRow, int lastRow)> afterChange);

    // Records a change already made. Nothing is recorded when it changed nothing.
    void Record(const QString& text, const GridEdit& edit);
    void Record(const QString& text, std::vector<RowChange> changes, int mergeKey = -1);

    // Records the change made while it lives to the whole grid (row commands).
    class Scope {
    public:
        Scope(GridUndo& undo, QString text);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        GridUndo& undo_;
        QString text_;
        GridSnapshot before_;
    };

    // Records the change made while it lives to the rows first..last (cell edits). Changes
    // recorded with the same non-negative merge key one after the other form one step (the
    // digits of a number typed with the buttons).
    class RowScope {
    public:
        RowScope(GridUndo& undo, QString text, int firstRow, int lastRow, int mergeKey = -1);
        ~RowScope();
        RowScope(const RowScope&) = delete;
        RowScope& operator=(const RowScope&) = delete;

    private:
        GridUndo& undo_;
        QString text_;
        int first_;
        int mergeKey_;
        std::vector<GridRow> before_;
    };

    // Forgets every step (another program was opened).
    void Clear() { stack_.clear(); }

    // Menu actions with the shortcuts Ctrl+Z and Ctrl+Y, enabled while there is a step.
    QAction* CreateUndoAction(QObject* parent, const QString& text);
    QAction* CreateRedoAction(QObject* parent, const QString& text);

private:
    friend class GridUndoCommand;
    void Apply(const std::vector<RowChange>& changes, bool undo);

    ProgramGrid& grid_;
    QUndoStack stack_;
    std::function<void(int, int)> afterChange_;
};

} // namespace vx
