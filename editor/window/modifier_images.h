#pragma once

#include <QPalette>
#include <QPixmap>

#include <array>

namespace vx {

// The pictures of the five modifiers (plain, negated, rising edge, falling edge, either
// edge), drawn in code: per modifier a normal, a pressed, a disabled button picture
// (19 x 19) and the small picture (13 x 13) drawn inside grid cells.
class ModifierImages {
public:
    static constexpr int kGroups = 5;
    static constexpr int kImageSize = 19;
    static constexpr int kSmallSize = 13;
    enum Kind { Normal = 0, Pressed = 1, Disabled = 2, Small = 3 };

    explicit ModifierImages(const QPalette& palette);

    // Image k of group g (list index g * 4 + k).
    const QPixmap& Image(int group, Kind kind) const { return images_[group * 4 + kind]; }

private:
    std::array<QPixmap, kGroups * 4> images_;
};

} // namespace vx
