// Prints every text the editor's main window shows (captions, menus, tool-button hints,
// labels, lists, grid headers, status bar), one per line, for english_window_test.
// Run with VX_HOME set to a scratch folder and VX_LANG_DIR to the language files.

#include "editor/window/main_status.h"
#include "editor/window/pmain.h"
#include "editor/window/program_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

#include <cstdio>
#include <cstdlib>

namespace {

// Empty texts are skipped, and newlines inside a text become spaces so that each text stays on one
// output line for the test to read.
void Print(const QString& text) {
    if (!text.isEmpty()) {
        std::printf("%s\n", text.toUtf8().replace('\n', ' ').constData());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Exits with code 2 before any window is created.
    if (std::getenv("VX_HOME") == nullptr) {
        std::fprintf(stderr, "usage: VX_HOME=<scratch> %s\n", argv[0]);
        return 2;
    }
    // This is set before QApplication is constructed, so the offscreen platform is used and no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TFrmPrg window;
    // Exits with code 1 when the window refuses to open; english_window_test expects 0 and fails
    // on it.
    if (window.Refused()) {
        return 1;
    }
    window.show();
    // Ten rounds of event processing let events posted while the window is shown be handled before
    // the texts are collected.
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
    }
    Print(window.windowTitle());
    for (const QAction* action : window.findChildren<QAction*>()) {
        Print(action->text());
        Print(action->toolTip());
    }
    for (const QMenu* menu : window.findChildren<QMenu*>()) {
        Print(menu->title());
    }
    // A text can print more than once, for example once as an action and once on a button; the
    // test only checks whether a text is present or absent, so duplicates do no harm.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        Print(widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            Print(label->text());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            Print(button->text());
        } else if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < list->count(); ++i) {
                Print(list->itemText(i));
            }
        }
    }
    // Each of the nine grid columns has an upper and a lower header text.
    for (int column = 0; column < 9; ++column) {
        Print(window.Program->Header()->Upper(column));
        Print(window.Program->Header()->Lower(column));
    }
    Print(window.MainStatus->StateText());
    Print(window.FileFilter());
    return 0;
}
