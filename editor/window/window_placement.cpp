#include "editor/window/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vx {

namespace {

// The part of the title bar that must lie on a screen for the user to drag the window.
constexpr QPoint kGrip(40, 10);

int Clamp(int value, int low, int length, int size) {
    return size >= length ? low : std::clamp(value, low, low + length - size);
}

} // namespace

QPoint ReachablePosition(const QWidget& window, QPoint stored, QSize size) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (screen->availableGeometry().contains(stored + kGrip)) {
            return stored;
        }
    }
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return stored;
    }
    const QRect area = screen->availableGeometry();
    return {Clamp(stored.x(), area.left(), area.width(), size.width()),
            Clamp(stored.y(), area.top(), area.height(), size.height())};
}

QRect NormalPlacement(const QWidget& window) {
    if (!window.isMaximized() && !window.isFullScreen()) {
        return {window.pos(), window.size()};
    }
    // normalGeometry() is the client area; the stored position is the frame's.
    const QRect normal = window.normalGeometry();
    const QPoint frame = window.geometry().topLeft() - window.pos();
    return {normal.topLeft() - frame, normal.size()};
}

} // namespace vx
