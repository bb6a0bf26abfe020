/*
 * Startup steps of the editor: picking the program file from the command line, giving the
 * application its icon and desktop name, and opening the file into the main window.
 * StartProgramFile runs before the window exists and may change the working folder;
 * OpenProgramAtStart runs after the window is shown.
 */
#include "editor/desktop/desktop_start.h"

#include "common/services/log.h"
#include "common/services/settings.h"
#include "editor/model/program_file.h"
#include "editor/window/grid_editing.h"
#include "editor/window/grid_undo.h"
#include "editor/window/pmain.h"

#include <QGuiApplication>
#include <QIcon>

#include <cstring>
#include <filesystem>
#include <string>

// Resources of a static library are registered by hand.
static void RegisterIcons() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays outside vx.
    Q_INIT_RESOURCE(icons);
}

namespace vx {

namespace fs = std::filesystem;

std::optional<std::string> StartProgramFile(int argc, const char* const* argv) {
    // Only the first argument other than "/t" counts. If making it absolute fails, nullopt is
    // returned without trying later arguments. The file need not exist, and a failure to change
    // folder is ignored through ec.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "/t") == 0) {
            continue;
        }
        std::error_code ec;
        const fs::path file = fs::absolute(argv[i], ec);
        if (ec) {
            return std::nullopt;
        }
        const fs::path folder = file.parent_path();
        if (fs::is_regular_file(folder / "Function.VXf", ec) ||
            fs::is_regular_file(folder / "Var.VXv", ec)) {
            fs::current_path(folder, ec);
        }
        return file.string();
    }
    return std::nullopt;
}

void SetDesktopIdentity() {
    RegisterIcons();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QString(":/icons/vxprog-%1.png").arg(size), QSize(size, size));
    }
    QGuiApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName("vxprog");
}

bool OpenProgramAtStart(TFrmPrg& window, const std::string& file) {
    // The open editor is closed before the grid is replaced. The file's name is stored under
    // Folders only once the read has succeeded.
    window.Editing().CloseEditor();
    const OpenResult result =
        OpenProgramFile(file, window.Grid(), window.Labels(), window.Catalogues());
    if (result.status != OpenStatus::Opened) {
        Log(0, ("Program file not read: " + file).c_str());
        return false;
    }
    // Skipped lines do not fail the open; their count is only logged.
    if (result.linesSkipped != 0) {
        Log(0, ("Program file lines without a grid row or function skipped: " +
                std::to_string(result.linesSkipped))
                   .c_str());
    }
    window.ProgName = file;
    SET_KEY("Folders", "ProgName", file.c_str());
    window.Undo().Clear();
    window.Editing().CellMode(1, ColLabel);
    window.Editing().GridReplaced();
    return true;
}

} // namespace vx
