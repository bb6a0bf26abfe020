#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vx {

// Where a top-level window with the given size can show a stored position: the stored
// position itself while its title bar lies on a screen, otherwise the position moved onto
// the available area of the window's screen (a screen that is gone, a stored value typed
// by hand).
QPoint ReachablePosition(const QWidget& window, QPoint stored, QSize size);

// The placement a window stores when it closes: its normal (not maximised or full-screen)
// frame position and size. Right after showNormal() the window may still report the
// maximised geometry until the window system has answered.
QRect NormalPlacement(const QWidget& window);

} // namespace vx
