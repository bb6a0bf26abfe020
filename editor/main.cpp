/*
 * Starts the editor: application settings come before any window, the command line is read before
 * the main window is built, and a named file opens after show. A refused window exits with 1.
 */
#include "common/dialogs/gui_notifier.h"
#include "editor/desktop/desktop_start.h"
#include "editor/window/application.h"
#include "editor/window/pmain.h"

int main(int argc, char** argv) {
    vx::Application app(argc, argv);
    QApplication::setApplicationName("VXprog");
    vx::SetDesktopIdentity();
    vx::InstallGuiNotifier();
    const std::optional<std::string> programFile = vx::StartProgramFile(argc, argv);
    TFrmPrg window;
    if (window.Refused()) {
        return 1;
    }
    window.SetTrace(vx::HasTraceSwitch(argc, argv));
    window.show();
    if (programFile) {
        vx::OpenProgramAtStart(window, *programFile);
    }
    QApplication::exec();
    return 0;
}
