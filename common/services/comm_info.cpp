#include "common/dialogs/info.h"
#include "common/services/comm.h"

#include <QApplication>
#include <QThread>

namespace vx {

namespace {

constexpr int kInfoMs = 2500;

void Show(const std::string& caption, const std::vector<std::string>& lines) {
    auto line = [&lines](size_t n) { return n < lines.size() ? lines[n].c_str() : nullptr; };
    // Not modal: the port is opened while the engine's entry points hold their lock. No
    // parent, so that it stays up when the channel that failed is destroyed at once.
    auto* info = new TInfo(nullptr, kInfoMs, caption.c_str(), line(0), line(1), line(2), line(3));
    info->setAttribute(Qt::WA_DeleteOnClose);
    info->setAttribute(Qt::WA_QuitOnClose, false);
    info->Display();
}

} // namespace

void ShowCommInfo(const std::string& caption, const std::vector<std::string>& lines) {
    QCoreApplication* app = QCoreApplication::instance();
    if (qobject_cast<QApplication*>(app) == nullptr) {
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        Show(caption, lines);
        return;
    }
    QMetaObject::invokeMethod(
        app, [caption, lines] { Show(caption, lines); }, Qt::QueuedConnection);
}

} // namespace vx
