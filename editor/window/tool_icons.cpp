/*
 * Provides tool-button icons, preferring the desktop theme's icon and otherwise drawing a small
 * picture with QPainter. ThemeName maps each ToolIcon to a theme icon name. Draw paints the
 * fallback on a 16-by-16 unit grid using the Sheet and Arrow helpers. BuiltinToolIcon renders that
 * drawing at 16 and 32 pixels into one QIcon.
 */
#include "editor/window/tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vx {

namespace {

const char* ThemeName(ToolIcon icon) {
    switch (icon) {
    case ToolIcon::New:
        return "document-new";
    case ToolIcon::Open:
        return "document-open";
    case ToolIcon::Save:
        return "document-save";
    case ToolIcon::Select:
        return "edit-find";
    case ToolIcon::Connect:
        return "network-wired";
    case ToolIcon::Read:
        return "go-down";
    case ToolIcon::Write:
        return "go-up";
    case ToolIcon::WriteLocked:
        return "document-encrypt";
    case ToolIcon::View:
        return "utilities-system-monitor";
    case ToolIcon::Config:
        return "preferences-system";
    case ToolIcon::Close:
        return "application-exit";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

const QColor kInk(0x20, 0x20, 0x20);
const QColor kPaper(0xFF, 0xFF, 0xF0);
const QColor kBlue(0x20, 0x50, 0xB0);
const QColor kGreen(0x20, 0x90, 0x30);
const QColor kRed(0xC0, 0x20, 0x20);

void Sheet(QPainter& p) {
    QPainterPath sheet;
    // Coordinates ending in .5 put the 1-pixel outline on pixel centres so it stays sharp at 16
    // pixels; the cut from (10.5, 1.5) to (13.5, 4.5) is the folded corner.
    sheet.moveTo(3.5, 1.5);
    sheet.lineTo(10.5, 1.5);
    sheet.lineTo(13.5, 4.5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(3.5, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(sheet);
}

void Arrow(QPainter& p, bool down, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Pointing down, the shaft runs from 1.5 to 8.5 and the triangle runs from its base at 8.5 to
    // the tip at 14.5. Pointing up, the shaft covers 7.5 to 14.5 and the triangle runs from 7.5 up
    // to 1.5, so the shaft and the base always meet.
    const double tip = down ? 14.5 : 1.5;
    const double base = down ? 8.5 : 7.5;
    p.drawRect(QRectF(6, down ? 1.5 : 7.5, 4, 7));
    p.drawPolygon(QPolygonF({{2, base}, {14, base}, {8, tip}}));
}

void Draw(QPainter& p, ToolIcon icon) {
    switch (icon) {
    case ToolIcon::New:
        Sheet(p);
        p.setPen(QPen(kGreen, 2));
        p.drawLine(QPointF(8.5, 6), QPointF(8.5, 12));
        p.drawLine(QPointF(5.5, 9), QPointF(11.5, 9));
        break;
    case ToolIcon::Open:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xE8, 0xC0, 0x50));
        p.drawPolygon(QPolygonF(
            {{1.5, 3.5}, {6.5, 3.5}, {7.5, 5.5}, {13.5, 5.5}, {13.5, 13.5}, {1.5, 13.5}}));
        p.setBrush(QColor(0xF8, 0xD8, 0x70));
        p.drawPolygon(QPolygonF({{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}}));
        break;
    case ToolIcon::Save:
        p.setPen(QPen(kInk, 1));
        p.setBrush(kBlue);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(0xD0, 0xD0, 0xD0));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        break;
    case ToolIcon::Select:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0x70, 0x90, 0x70));
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
        p.setBrush(QColor(0xF0, 0xD0, 0x40));
        p.drawEllipse(QPointF(5.5, 8), 1.5, 1.5);
        p.drawEllipse(QPointF(10.5, 8), 1.5, 1.5);
        break;
    case ToolIcon::Connect:
        p.setPen(QPen(kInk, 2));
        p.drawLine(QPointF(1, 8), QPointF(5, 8));
        p.drawLine(QPointF(11, 8), QPointF(15, 8));
        p.setPen(QPen(kInk, 1));
        p.setBrush(kGreen);
        p.drawRect(QRectF(4.5, 4.5, 3, 7));
        p.setBrush(kRed);
        p.drawRect(QRectF(8.5, 4.5, 3, 7));
        break;
    case ToolIcon::Read:
        Arrow(p, true, kGreen);
        break;
    case ToolIcon::Write:
        Arrow(p, false, kBlue);
        break;
    case ToolIcon::WriteLocked:
        Arrow(p, false, kBlue);
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xF0, 0xC0, 0x30));
        p.drawRect(QRectF(9.5, 10.5, 6, 5));
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of the
        // ellipse as the padlock's shackle above the body.
        p.drawArc(QRectF(10.5, 7.5, 4, 6), 0, 180 * 16);
        break;
    case ToolIcon::View:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0x10, 0x30, 0x10));
        p.drawRect(QRectF(1.5, 2.5, 13, 10));
        p.setPen(QPen(QColor(0x40, 0xF0, 0x40), 1));
        p.drawPolyline(QPolygonF({{3, 9}, {5, 9}, {6, 5}, {8, 11}, {10, 6}, {11, 9}, {13, 9}}));
        break;
    case ToolIcon::Config: {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0x90, 0x90, 0xA0));
        QPainterPath gear;
        // Eight teeth, each a small rectangle rotated by a further 45 degrees about the centre (8,
        // 8), reach out from radius 4 to 7 and overlap the radius-5 disc.
        for (int k = 0; k < 8; ++k) {
            QTransform t;
            t.translate(8, 8);
            t.rotate(45.0 * k);
            gear.addPolygon(t.map(QPolygonF({{-1.5, -7}, {1.5, -7}, {1.5, -4}, {-1.5, -4}})));
        }
        gear.addEllipse(QPointF(8, 8), 5, 5);
        // Winding fill and simplified() merge the teeth and the disc into one outline, so the pen
        // draws only the outer edge and not the overlaps.
        gear.setFillRule(Qt::WindingFill);
        p.drawPath(gear.simplified());
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 8), 2, 2);
        break;
    }
    case ToolIcon::Close:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xA0, 0x70, 0x40));
        p.drawRect(QRectF(3.5, 1.5, 8, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawPolygon(QPolygonF(
            {{8, 8}, {12, 4.5}, {12, 6.5}, {15.5, 6.5}, {15.5, 9.5}, {12, 9.5}, {12, 11.5}}));
        break;
    }
}

} // namespace

QIcon BuiltinToolIcon(ToolIcon icon) {
    QIcon result;
    // The 32-pixel pixmap uses the same drawing scaled by 2, giving the icon a sharper picture for
    // larger sizes.
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        // A transparent fill keeps the unpainted corners of each picture see-through.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        Draw(painter, icon);
        // Painting is ended before the pixmap is added so the icon receives the finished picture.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

QIcon ToolButtonIcon(ToolIcon icon) {
    // QIcon::fromTheme returns the built-in picture when the current theme has no icon of that
    // name.
    return QIcon::fromTheme(ThemeName(icon), BuiltinToolIcon(icon));
}

} // namespace vx
