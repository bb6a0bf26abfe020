// Renders the main window offscreen, with the catalogues of the working folder and a
// program file loaded, into a PNG file:
//   window_screenshot OUTPUT.png [PROGRAM.VXp]
// Run it in a folder holding Function.VXf and Var.VXv, with VX_HOME set to a scratch folder.

#include "editor/model/program_file.h"
#include "editor/window/pmain.h"
#include "editor/window/program_view.h"

#include <QApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || std::getenv("VX_HOME") == nullptr) {
        std::fprintf(stderr, "usage: VX_HOME=<scratch> %s OUTPUT.png [PROGRAM.VXp]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TFrmPrg window;
    if (window.Refused()) {
        return 1;
    }
    window.show();
    if (argc > 2) {
        vx::OpenProgramFile(argv[2], window.Grid(), window.Labels(), window.Catalogues());
    }
    window.resize(760, 420);
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
