/*
 * Application::notify turns an exception escaping event delivery into a critical message box
 * titled with the application name, and that event reports false. HasTraceSwitch looks for "/t"
 * among the arguments.
 */
#include "editor/window/application.h"

#include <QMessageBox>

#include <cstring>
#include <exception>

namespace vx {

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(error.what()));
    } catch (...) {
        QMessageBox::critical(activeWindow(), applicationName(), "Unknown exception");
    }
    return false;
}

bool HasTraceSwitch(int argc, const char* const* argv) {
    // The loop starts at 1 to skip the program name. The match is exact, so "/T" or "/trace" do
    // not count.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "/t") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace vx
