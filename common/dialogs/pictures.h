#pragma once

#include "common/vx0_export.h"

#include <QColor>
#include <QList>
#include <QPixmap>

namespace vx {

// The ten frames of the message windows' animation, size x size, on `background`: an
// antenna mast alone (0), sending one to four growing waves (1-4), receiving one to four
// waves (5-8), and the mast switched off (9).
VX0_API QList<QPixmap> AnimationFrames(const QColor& background, int size);

// The splash window's pictures: the product banner and a drawing of a module.
VX0_API QPixmap SplashBanner(int width, int height);
VX0_API QPixmap SplashModule(int size, const QColor& background);

} // namespace vx
