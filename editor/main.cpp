#include "common/dialogs/gui_notifier.h"
#include "editor/window/application.h"
#include "editor/window/pmain.h"

int main(int argc, char** argv) {
    vx::Application app(argc, argv);
    QApplication::setApplicationName("VXprog");
    vx::InstallGuiNotifier();
    TFrmPrg window;
    if (window.Refused()) {
        return 1;
    }
    window.SetTrace(vx::HasTraceSwitch(argc, argv));
    window.show();
    QApplication::exec();
    return 0;
}
