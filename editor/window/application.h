#pragma once

#include <QApplication>

namespace vx {

// The editor's application object: an exception that escapes an event handler is shown in
// a message box instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};

// The command line holds the switch "/t" (trace of the module exchanges).
bool HasTraceSwitch(int argc, const char* const* argv);

} // namespace vx
