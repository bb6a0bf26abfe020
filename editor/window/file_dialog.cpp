#include "editor/window/file_dialog.h"

#include "editor/window/text_convert.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace vx {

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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return ToUtf8(dialog.selectedFiles().front());
}

} // namespace vx
