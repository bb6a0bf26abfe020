/*
 * Builds the program grid's look on top of QTableView. TwoLineHeader paints two centred text lines
 * per column, shrinking its font until both fit. ProgramCellDelegate paints cells and the modifier
 * picture from the model's ModifierPictureRole. ProgramView wires both in with a fixed row height
 * and its selection rules, keeps keyboard moves off the row-number column, and sets column widths
 * from ColumnWidths, a formula over the space FormulaWidth leaves after the frame, scroll bar and
 * grid lines.
 */
#include "editor/window/program_view.h"

#include "editor/model/program_grid.h"
#include "editor/window/modifier_images.h"
#include "editor/window/program_table_model.h"

#include <QPainter>
#include <QScrollBar>

namespace vx {

TwoLineHeader::TwoLineHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    font_ = QFont("Arial");
    font_.setPixelSize(12);
    font_.setBold(true);
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultAlignment(Qt::AlignCenter);
    setFixedHeight(kHeight);
}

void TwoLineHeader::SetTexts(int column, const QString& upper, const QString& lower) {
    if (column < 0 || column >= kColumns) {
        return;
    }
    upper_[column] = upper;
    lower_[column] = lower;
    viewport()->update();
}

QSize TwoLineHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(kHeight);
    return size;
}

namespace {

// Free pixels between a header text and each side of its column.
constexpr int kHeaderTextMargin = 3;
// Below this size a smaller font no longer helps reading.
constexpr int kSmallestHeaderPixels = 7;

} // namespace

QFont TwoLineHeader::SectionFont(int logicalIndex) const {
    QFont font = font_;
    if (logicalIndex < 0 || logicalIndex >= kColumns) {
        return font;
    }
    // The room is what is left after the right grid line and a margin on each side; for a 60-pixel
    // column that is 60 - 1 - 6 = 53 pixels.
    const int room =
        sectionSize(logicalIndex) - ProgramView::kGridLineWidth - 2 * kHeaderTextMargin;
    // Tries 12 down to 8 pixels and takes the first size at which both lines fit; if none does, 7
    // pixels is used even if the text still overflows.
    for (int pixels = font_.pixelSize(); pixels > kSmallestHeaderPixels; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(upper_[logicalIndex]) <= room &&
            metrics.horizontalAdvance(lower_[logicalIndex]) <= room) {
            return font;
        }
    }
    font.setPixelSize(kSmallestHeaderPixels);
    return font;
}

void TwoLineHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    if (logicalIndex < 0 || logicalIndex >= kColumns) {
        return;
    }
    // Both lines share the cell inside its grid line: each takes half its height.
    const int line = ProgramView::kGridLineWidth;
    // With the 30-pixel header and a 1-pixel line, half is 14, so the upper line starts 2 pixels
    // below the top and the lower one 14 pixels further down.
    const int half = (rect.height() - line) / 2;
    const QRect upper(rect.left() + kHeaderTextMargin, rect.top() + line + 1,
                      rect.width() - line - 2 * kHeaderTextMargin, half);
    const QRect lower(upper.left(), upper.top() + half, upper.width(), half);
    painter->save();
    // Clipping to the section keeps text that still overflows at the smallest font from spilling
    // into neighbouring sections.
    painter->setClipRect(rect);
    painter->setFont(SectionFont(logicalIndex));
    painter->setPen(QColor(0x00, 0x80, 0x80));
    painter->drawText(upper, Qt::AlignCenter, upper_[logicalIndex]);
    painter->drawText(lower, Qt::AlignCenter, lower_[logicalIndex]);
    painter->restore();
}

ProgramCellDelegate::ProgramCellDelegate(const ModifierImages& images, QObject* parent)
    : QStyledItemDelegate(parent), images_(images) {}

void ProgramCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    if (index.column() == ColRowNumber) {
        const QPalette& palette = option.palette;
        painter->fillRect(option.rect, palette.color(QPalette::Button));
        painter->setPen(palette.color(QPalette::ButtonText));
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
    const int modifier = index.data(ProgramTableModel::ModifierPictureRole).toInt();
    // Values below 1, including 0 and the model's -1 for no picture, draw nothing; values at or
    // above the image group count are ignored too.
    if (modifier < 1 || modifier >= ModifierImages::kGroups) {
        return;
    }
    const QPixmap& picture = images_.Image(modifier, ModifierImages::Small);
    // Vertically centred at the right end, with a right margin equal to the vertical one.
    const int margin = (option.rect.height() - picture.height()) / 2;
    const QPoint at(option.rect.right() + 1 - margin - picture.width(), option.rect.top() + margin);
    painter->drawPixmap(at, picture);
}

ProgramView::ProgramView(const ModifierImages& images, QWidget* parent)
    : QTableView(parent), header_(new TwoLineHeader(this)) {
    setHorizontalHeader(header_);
    setItemDelegate(new ProgramCellDelegate(images, this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setShowGrid(true);
    setWordWrap(false);
    // No built-in trigger opens an editor, so a double click or a key press does not start Qt's
    // own editing in a cell.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    QFont cellFont("Arial");
    cellFont.setPointSize(8);
    setFont(cellFont);
}

QModelIndex ProgramView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (!next.isValid() || next.column() != ColRowNumber) {
        return next;
    }
    const QModelIndex current = currentIndex();
    // Backwards from the first editable column: the last column of the row above.
    if (action == MovePrevious && current.isValid() && current.column() == ColLabel) {
        // On the first model row there is no row above, so the cursor stays where it is.
        return current.row() > 0 ? model()->index(current.row() - 1, ColComment) : current;
    }
    // Any other move onto the row-number column, such as moving left from the label column, is
    // redirected to the label column of the same row.
    return model()->index(next.row(), ColLabel);
}

int ProgramView::FormulaWidth(int gridLines) const {
    // For example, a 500-pixel-wide view with a 1-pixel frame, a 17-pixel scroll bar and 9 grid
    // lines gives 500 - 2 - 17 - 9 = 472.
    const int client = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
    return client - gridLines * kGridLineWidth;
}

void ProgramView::ApplyColumnWidths(int gridLines) {
    const std::array<int, 9> widths = ColumnWidths(FormulaWidth(gridLines));
    for (int c = 0; c < 9; ++c) {
        setColumnWidth(c, widths[static_cast<size_t>(c)]);
    }
}

std::array<int, 9> ColumnWidths(int w) {
    // For w = 470, u is 40 and the columns get 20, 40, 50, 100, 50, 50, 40, 40 and 80, which add
    // up to 470; truncating u first leaves the rounding slack in column 0.
    const int u = static_cast<int>(w / 11.75);
    return {static_cast<int>(w - 11.25 * u),
            u,
            static_cast<int>(1.25 * u),
            static_cast<int>(2.5 * u),
            static_cast<int>(1.25 * u),
            static_cast<int>(1.25 * u),
            u,
            u,
            2 * u};
}

} // namespace vx
