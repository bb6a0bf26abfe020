/*
 * Presents the program grid to Qt views as a table, reading cell texts straight from the grid and
 * deriving one extra role, the modifier picture. The constructor registers RowsChanged as the
 * grid's change listener, which clears cached function lookups for the changed rows and emits
 * dataChanged. The destructor removes that listener so the grid never calls back into a destroyed
 * model. RowFunction fills rowFunction_ lazily from the catalogue, ModifierPicture builds on it,
 * and CatalogueChanged drops the whole cache.
 */
#include "editor/window/program_table_model.h"

#include "editor/window/text_convert.h"

#include <algorithm>
#include <cctype>

namespace vx {

namespace {

// Matches case-insensitively on a lowered copy, so "Bool" or "BOOLEAN" both count; the unsigned
// char cast keeps std::tolower defined for bytes above 127.
bool ContainsBool(const std::string& type) {
    std::string lower(type);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("bool") != std::string::npos;
}

} // namespace

ProgramTableModel::ProgramTableModel(ProgramGrid& grid, const FunctionCatalogue& functions,
                                     QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), functions_(functions),
      rowFunction_(kGridRows, kUnknown) {
    grid_.SetChangeListener([this](int first, int last) { RowsChanged(first, last); });
}

ProgramTableModel::~ProgramTableModel() {
    grid_.SetChangeListener({});
}

int ProgramTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kProgramLines;
}

int ProgramTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kGridColumns;
}

QVariant ProgramTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int row = GridRow(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return ToQString(grid_.Cell(index.column(), row));
    case ModifierPictureRole:
        return ModifierPicture(index.column(), row);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags ProgramTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.column() == ColRowNumber) {
        return Qt::ItemIsEnabled;
    }
    // Columns 1..8 are typed in place; the cell editor writes the grid itself.
    const Qt::ItemFlags editable =
        index.column() <= ColComment ? Qt::ItemIsEditable : Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | editable;
}

void ProgramTableModel::CatalogueChanged() {
    std::fill(rowFunction_.begin(), rowFunction_.end(), kUnknown);
    emit dataChanged(index(0, 0), index(kProgramLines - 1, kGridColumns - 1));
}

int ProgramTableModel::RowFunction(int gridRow) const {
    if (!ProgramGrid::IsProgramRow(gridRow)) {
        return -1;
    }
    // The sentinel kUnknown (-2) marks a row not yet looked up, so a lookup that finds nothing is
    // cached as -1 and is not repeated on each paint.
    int& cached = rowFunction_[static_cast<size_t>(gridRow)];
    if (cached == kUnknown) {
        const std::string& name = grid_.Cell(ColFunction, gridRow);
        cached = name.empty() ? -1 : functions_.FindLoose(name);
    }
    return cached;
}

int ProgramTableModel::ModifierPicture(int column, int gridRow) const {
    // Condition cells show the modifier whenever the row names a catalogue entry; the two
    // parameter cells show it only when the entry's matching type text mentions bool.
    if (column != ColCondition && column != ColParam1 && column != ColParam2) {
        return -1;
    }
    const int function = RowFunction(gridRow);
    if (function < 0) {
        return -1;
    }
    const FunctionDef& entry = functions_.Entry(function);
    if ((column == ColParam1 && !ContainsBool(entry.typeX)) ||
        (column == ColParam2 && !ContainsBool(entry.typeY))) {
        return -1;
    }
    return grid_.Modifier(column, gridRow);
}

void ProgramTableModel::RowsChanged(int firstRow, int lastRow) {
    // Grid row 0 is the header and has no model row, so the range is clipped to 1..kGridRows-1;
    // for a report of rows 0..5 the cache of grid rows 1..5 is cleared and model rows 0..4 are
    // announced.
    firstRow = std::max(firstRow, 1);
    lastRow = std::min(lastRow, kGridRows - 1);
    if (firstRow > lastRow) {
        return;
    }
    std::fill(rowFunction_.begin() + firstRow, rowFunction_.begin() + lastRow + 1, kUnknown);
    emit dataChanged(index(firstRow - 1, 0), index(lastRow - 1, kGridColumns - 1));
}

} // namespace vx
