/*
 * Draws the modifier pictures with QPainter. DrawSign draws one group's sign into a square;
 * ButtonPicture frames that sign as a raised or sunken button in the palette's colours;
 * SmallPicture draws it in purple on a transparent ground. The constructor fills all four pictures
 * of every group once, so later palette changes show only in a newly built ModifierImages.
 */
#include "editor/window/modifier_images.h"

#include <QPainter>
#include <QPainterPath>

namespace vx {

namespace {

// The modifier's sign inside a square of the given size, in the given colour.
void DrawSign(QPainter& painter, int group, int size, const QColor& colour) {
    // For the 19-pixel button, m is 3.8, so lo = 15.2, hi = 3.8 and mid = 9.5. Because y grows
    // downwards, lo is the low level near the bottom and hi the high level near the top.
    const double m = size * 0.2;
    const double lo = size - m;
    const double hi = m;
    const double mid = size / 2.0;
    // The larger button picture gets the thicker stroke and the 13-pixel small picture the thinner
    // one.
    QPen pen(colour, size > ModifierImages::kSmallSize ? 1.6 : 1.3);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (group) {
    case 1: { // n with a bar above
        QPainterPath n;
        n.moveTo(m + 1, lo);
        n.lineTo(m + 1, mid - 1);
        n.cubicTo(m + 1, mid - 4, size - m - 1, mid - 4, size - m - 1, mid);
        n.lineTo(size - m - 1, lo);
        painter.drawPath(n);
        painter.drawLine(QPointF(m, hi), QPointF(size - m, hi));
        break;
    }
    case 2: // rising edge: low, step up, high
        painter.drawPolyline(QPolygonF({{m - 1, lo}, {mid, lo}, {mid, hi}, {size - m + 1, hi}}));
        break;
    case 3: // falling edge: high, step down, low
        painter.drawPolyline(QPolygonF({{m - 1, hi}, {mid, hi}, {mid, lo}, {size - m + 1, lo}}));
        break;
    case 4: // either edge: two crossing lines between the two levels
        painter.drawPolyline(
            QPolygonF({{m - 1, lo}, {mid - 2, lo}, {mid + 2, hi}, {size - m + 1, hi}}));
        painter.drawPolyline(
            QPolygonF({{m - 1, hi}, {mid - 2, hi}, {mid + 2, lo}, {size - m + 1, lo}}));
        break;
    default: // the plain state shows nothing
        break;
    }
}

QPixmap ButtonPicture(const QPalette& palette, int group, ModifierImages::Kind kind) {
    const int s = ModifierImages::kImageSize;
    QPixmap pixmap(s, s);
    pixmap.fill(palette.color(QPalette::Button));
    QPainter painter(&pixmap);
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const bool pressed = kind == ModifierImages::Pressed;
    if (pressed) {
        painter.fillRect(1, 1, s - 2, s - 2, palette.color(QPalette::Midlight));
    }
    // Light top and left edges with dark right and bottom edges give a raised button; the pressed
    // picture swaps them and fills the inside with Midlight to look sunken.
    painter.setPen(pressed ? dark : light);
    painter.drawLine(0, 0, s - 1, 0);
    painter.drawLine(0, 0, 0, s - 1);
    painter.setPen(pressed ? light : dark);
    painter.drawLine(s - 1, 0, s - 1, s - 1);
    painter.drawLine(0, s - 1, s - 1, s - 1);
    // Antialiasing is turned on only after the frame is drawn, so the one-pixel edge lines stay
    // sharp.
    painter.setRenderHint(QPainter::Antialiasing);
    // The disabled picture takes the palette's disabled text colour, the pressed one purple, and
    // the normal one the ordinary button text colour.
    const QColor sign = kind == ModifierImages::Disabled
                            ? palette.color(QPalette::Disabled, QPalette::ButtonText)
                        : pressed ? QColor(0x80, 0x00, 0x80)
                                  : palette.color(QPalette::ButtonText);
    DrawSign(painter, group, s, sign);
    return pixmap;
}

QPixmap SmallPicture(int group) {
    const int s = ModifierImages::kSmallSize;
    QPixmap pixmap(s, s);
    // The transparent ground lets the small picture sit on any cell background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawSign(painter, group, s, QColor(0x80, 0x00, 0x80));
    return pixmap;
}

} // namespace

ModifierImages::ModifierImages(const QPalette& palette) {
    for (int g = 0; g < kGroups; ++g) {
        for (Kind kind : {Normal, Pressed, Disabled}) {
            // Each group takes four consecutive slots, g * 4 + kind, with the small picture in
            // slot 3; group 2's pressed picture is index 9, and the array holds 20 pictures.
            images_[g * 4 + kind] = ButtonPicture(palette, g, kind);
        }
        images_[g * 4 + Small] = SmallPicture(g);
    }
}

} // namespace vx
