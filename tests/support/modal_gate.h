#pragma once

#include <QApplication>
#include <QDialog>
#include <QThread>

namespace vx::test {

// Tells when a modal window shown by the code under test may be answered: only once its
// own event loop runs. A dialog closed while exec() is still showing it (a busy machine
// can run a test's timer then) hides before the loop starts, and the loop then waits for
// ever. Every visible modal dialog adds one loop level above the one the test started at.
class ModalGate {
public:
    ModalGate() : base_(QThread::currentThread()->loopLevel()) {}

    bool Ready() const {
        int modals = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(widget) != nullptr && widget->isVisible() &&
                widget->windowModality() != Qt::NonModal) {
                ++modals;
            }
        }
        return QThread::currentThread()->loopLevel() >= base_ + modals;
    }

private:
    int base_;
};

} // namespace vx::test
