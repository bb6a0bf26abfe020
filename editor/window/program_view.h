#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>

namespace vx {

class ModifierImages;

// The grid's header row: two centred lines per column (bold teal 12-pixel Arial), the upper
// line in the upper half of the cell and the lower one below it.
class TwoLineHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kColumns = 9;
    static constexpr int kHeight = 30;

    explicit TwoLineHeader(QWidget* parent = nullptr);

    void SetTexts(int column, const QString& upper, const QString& lower);
    const QString& Upper(int column) const { return upper_[column]; }
    const QString& Lower(int column) const { return lower_[column]; }

    QSize sizeHint() const override;

    // The font a column's lines are drawn in: the header font, made smaller where the
    // column is too narrow for its lines at full size.
    QFont SectionFont(int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    std::array<QString, kColumns> upper_;
    std::array<QString, kColumns> lower_;
    QFont font_;
};

// Draws a cell's text and, in condition and boolean parameter cells, the small picture of
// the cell's modifier at the right end; the row-number column looks like a fixed column.
class ProgramCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ProgramCellDelegate(const ModifierImages& images, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const ModifierImages& images_;
};

// The program grid: one fixed column and the two-line header, uniform 17-pixel rows,
// a vertical scroll bar only, the hidden modifier columns.
class ProgramView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 17;
    static constexpr int kGridLineWidth = 1;

    ProgramView(const ModifierImages& images, QWidget* parent = nullptr);

    TwoLineHeader* Header() const { return header_; }

    // The width the column formula starts from: the grid's client width (without frame
    // and scroll bar) minus the given number of grid-line widths.
    int FormulaWidth(int gridLines) const;
    // Sets columns 0 to 8 from the formula; hidden columns keep their state.
    void ApplyColumnWidths(int gridLines);

protected:
    // The row-number column is fixed: no key makes it current.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    TwoLineHeader* header_;
};

// Widths of columns 0 to 8 for the formula width w: u = w / 11.75; columns 1..8 take
// u, 1.25u, 2.5u, 1.25u, 1.25u, u, u, 2u and column 0 the rest, w - 11.25u (each truncated).
std::array<int, 9> ColumnWidths(int w);

} // namespace vx
