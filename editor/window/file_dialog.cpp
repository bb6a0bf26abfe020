#include "editor/window/file_dialog.h"

#include "editor/window/text_convert.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>

namespace vx {

namespace {

// Big enough for the detailed list's four columns side by side.
constexpr QSize kDialogSize(760, 460);

// The detailed list with every column wide enough for its title and its texts; widened
// again whenever files are listed.
void FitDetailColumns(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(dialog.sizeHint().expandedTo(kDialogSize));
    auto* list = dialog.findChild<QTreeView*>("treeView");
    auto* files = dialog.findChild<QFileSystemModel*>();
    if (list == nullptr || files == nullptr || list->model() == nullptr) {
        return;
    }
    const auto fit = [list] {
        for (int column = 0; column < list->header()->count(); ++column) {
            list->resizeColumnToContents(column);
        }
    };
    QObject::connect(files, &QFileSystemModel::directoryLoaded, list, fit);
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, list, fit);
    fit();
}

} // namespace

std::optional<std::string> AskFileName(QWidget* owner, const FileDialogSpec& spec) {
    QFileDialog dialog(owner, spec.title);
    // The same dialog on every desktop (and one that tests can fill in).
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = spec.filter.split(";;", Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    if (spec.filterIndex >= 1 && spec.filterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[spec.filterIndex - 1]);
    }
    QString extension = spec.defaultExtension;
    if (extension.startsWith("*.")) {
        extension.remove(0, 2);
    }
    dialog.setDefaultSuffix(extension);
    if (!spec.fileName.empty()) {
        const QFileInfo preset(ToQString(spec.fileName));
        dialog.setDirectory(preset.absolutePath());
        dialog.selectFile(preset.fileName());
    } else {
        dialog.setDirectory(QDir::currentPath());
    }
    FitDetailColumns(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return ToUtf8(dialog.selectedFiles().front());
}

} // namespace vx
