/*
 * Sends the services' failure messages to a modal QMessageBox, choosing the route by caller. With
 * no QApplication the message goes to stderr as "caption: text". On the GUI thread the box is
 * shown directly; from any other thread, through a blocking queued call, so the caller waits until
 * the box closes.
 */
#include "common/dialogs/gui_notifier.h"

#include "common/platform/notifier.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <cstdio>

namespace vx {
namespace {

QMessageBox::Icon BoxIcon(NotifyIcon icon) {
    switch (icon) {
    case NotifyIcon::Information:
        return QMessageBox::Information;
    case NotifyIcon::Warning:
        return QMessageBox::Warning;
    case NotifyIcon::Error:
        return QMessageBox::Critical;
    case NotifyIcon::Question:
        return QMessageBox::Question;
    }
    // Fallback for a value outside the listed enumerators.
    return QMessageBox::NoIcon;
}

void ShowBox(const std::string& caption, const std::string& text, NotifyIcon icon) {
    QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

void GuiNotify(const std::string& caption, const std::string& text, NotifyIcon icon) {
    // Without a widget application (a console tool) there is nowhere to show a box.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        ShowBox(caption, text, icon);
        return;
    }
    // Capturing caption and text by reference is valid only because the blocking connection keeps
    // this frame alive until ShowBox returns.
    QMetaObject::invokeMethod(
        app, [&caption, &text, icon] { ShowBox(caption, text, icon); },
        Qt::BlockingQueuedConnection);
}

} // namespace

void InstallGuiNotifier() {
    SetNotifier(GuiNotify);
}

} // namespace vx
