#pragma once

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace vx {

// What a file dialog of the editor shows.
struct FileDialogSpec {
    QString title;
    QString filter;           // "Name (*.ext);;Name (*.ext)"
    int filterIndex = 1;      // 1-based
    QString defaultExtension; // "*.prg" or "prg"; added to a name typed without one
    std::string fileName;     // preset; its folder is the starting folder when it has one
    bool save = false;        // save: any name, overwriting asks first
};

// Shows the dialog modally; the chosen file, or nothing when it was cancelled.
std::optional<std::string> AskFileName(QWidget* owner, const FileDialogSpec& spec);

} // namespace vx
