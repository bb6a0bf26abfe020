#pragma once

#include "editor/model/catalogue.h"
#include "editor/model/program_grid.h"

#include <QAbstractTableModel>

#include <vector>

namespace vx {

// The program grid as a Qt table: model row r is grid row r + 1 (the grid's header row is
// the view's header), columns are the grid's 12 columns. Texts are read straight from the
// grid; the only derived data, the catalogue entry named in each row's Function cell, is
// cached per row and dropped when that row changes, so painting never walks the catalogue.
class ProgramTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Modifier picture to draw in a cell: 0..4, or -1 for none.
    static constexpr int ModifierPictureRole = Qt::UserRole + 1;

    ProgramTableModel(ProgramGrid& grid, const FunctionCatalogue& functions,
                      QObject* parent = nullptr);
    ~ProgramTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Grid row of a model index and back.
    static int GridRow(const QModelIndex& index) { return index.row() + 1; }
    QModelIndex IndexOf(int column, int gridRow) const { return index(gridRow - 1, column); }

    // The catalogue changed its names (language step): forget every cached entry.
    void CatalogueChanged();

    // Catalogue index of the entry a grid row's Function cell names (ignoring letter case
    // and surrounding white space), -1 when none.
    int RowFunction(int gridRow) const;
    // The modifier picture of a cell, -1 when the cell shows none.
    int ModifierPicture(int column, int gridRow) const;

private:
    static constexpr int kUnknown = -2;

    void RowsChanged(int firstRow, int lastRow);

    ProgramGrid& grid_;
    const FunctionCatalogue& functions_;
    mutable std::vector<int> rowFunction_; // per grid row; kUnknown until looked up
};

} // namespace vx
