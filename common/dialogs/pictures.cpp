/*
 * Paints every picture the dialogs use, on a QPainter with antialiasing. DrawMast and DrawWaves
 * take all their lengths as fractions of `size`, so the same drawing works at any scale.
 * AnimationFrames picks a wave count and colours for each of its ten frames. SplashBanner reuses
 * both helpers under a translated painter to put a large mast on a gradient banner. SplashModule
 * draws the module housing with its label, lamps and terminal screws.
 */
#include "common/dialogs/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace vx {
namespace {

// Colours for the mast body, the sending and receiving waves, and the switched-off state.
const QColor kMast(0x34, 0x3f, 0x4d);
const QColor kSending(0x1f, 0x6f, 0xd6);
const QColor kReceiving(0x22, 0x9a, 0x52);
const QColor kOff(0x9a, 0xa0, 0xa6);

// The mast: a tripod foot, the pole and a ball on top at `tip`.
void DrawMast(QPainter& p, double size, const QPointF& tip, const QColor& mast,
              const QColor& ball) {
    // All lengths scale with size. For example, with size 56 the foot line is at y 51.52 and the
    // pole pen is 2.8 px wide.
    const double foot = size * 0.92;
    const double w = size * 0.05;
    QPen pen(mast, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(tip, QPointF(tip.x(), foot));
    // The two tripod legs start at 55% of the height on the pole and spread 0.16·size to each side
    // at the foot.
    p.drawLine(QPointF(tip.x(), size * 0.55), QPointF(tip.x() - size * 0.16, foot));
    p.drawLine(QPointF(tip.x(), size * 0.55), QPointF(tip.x() + size * 0.16, foot));
    pen.setWidthF(w * 0.6);
    p.setPen(pen);
    p.drawLine(QPointF(tip.x() - size * 0.08, size * 0.74),
               QPointF(tip.x() + size * 0.08, size * 0.74));
    p.drawLine(QPointF(tip.x() - size * 0.2, foot), QPointF(tip.x() + size * 0.2, foot));

    // The ball's radius is 0.075·size. The gradient's centre sits up and to the left of the tip,
    // which gives the ball a highlight.
    const double r = size * 0.075;
    QRadialGradient glow(tip - QPointF(r * 0.3, r * 0.3), r * 1.4);
    glow.setColorAt(0, ball.lighter(160));
    glow.setColorAt(1, ball);
    p.setPen(QPen(ball.darker(140), w * 0.4));
    p.setBrush(glow);
    p.drawEllipse(tip, r, r);
    // The brush is reset so later lines and arcs on the same painter are not filled.
    p.setBrush(Qt::NoBrush);
}

// `count` pairs of arcs left and right of the tip; the outer ones fainter.
void DrawWaves(QPainter& p, double size, const QPointF& tip, int count, const QColor& colour) {
    for (int k = 1; k <= count; ++k) {
        // Each ring is 0.09·size wider than the one inside it. With size 56, k = 1 gives radius
        // 10.64 and k = 4 gives 25.76; the alpha of k = 4 is 1 − 0.48 = 0.52.
        const double radius = size * (0.1 + 0.09 * k);
        QColor c = colour;
        c.setAlphaF(1.0 - 0.16 * (k - 1));
        p.setPen(QPen(c, size * 0.045, Qt::SolidLine, Qt::RoundCap));
        const QRectF box(tip.x() - radius, tip.y() - radius, 2 * radius, 2 * radius);
        // Qt arc angles are in sixteenths of a degree. These two arcs cover −40° to 40° (right of
        // the tip) and 140° to 220° (left of it).
        p.drawArc(box, -40 * 16, 80 * 16);
        p.drawArc(box, 140 * 16, 80 * 16);
    }
}

} // namespace

QList<QPixmap> AnimationFrames(const QColor& background, int size) {
    QList<QPixmap> frames;
    // The tip is at 36% of the height, and the mast's legs and foot are placed relative to that.
    const QPointF tip(size / 2.0, size * 0.36);
    for (int frame = 0; frame < 10; ++frame) {
        QPixmap pixmap(size, size);
        pixmap.fill(background);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Frame 9 is the grey mast with no waves. Frames 5 to 8 draw 1 to 4 receiving waves (frame
        // − 4). Frames 0 to 4 draw as many sending waves as the frame number, and frame 0 has none
        // and a lightened mast-coloured ball.
        if (frame == 9) {
            DrawMast(p, size, tip, kOff, kOff);
        } else if (frame >= 5) {
            DrawWaves(p, size, tip, frame - 4, kReceiving);
            DrawMast(p, size, tip, kMast, kReceiving);
        } else {
            DrawWaves(p, size, tip, frame, kSending);
            DrawMast(p, size, tip, kMast, frame == 0 ? kMast.lighter(130) : kSending);
        }
        // Painting is ended before the pixmap is copied into the list.
        p.end();
        frames.append(pixmap);
    }
    return frames;
}

QPixmap SplashBanner(int width, int height) {
    // The pixmap is not filled, because the gradient rectangle below covers all of it.
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(0x0d, 0x2a, 0x4f));
    sky.setColorAt(1, QColor(0x17, 0x5d, 0xa8));
    p.fillRect(pixmap.rect(), sky);

    // Faint rings spreading from the mast across the whole banner.
    const QPointF tip(width * 0.82, height * 0.38);
    // There are seven rings with radius 0.18·height·k and alpha 0.22 − 0.027k; k = 7 gives 0.031,
    // so the alpha stays positive.
    for (int k = 1; k <= 7; ++k) {
        const double radius = height * 0.18 * k;
        QColor c(255, 255, 255);
        c.setAlphaF(0.22 - 0.027 * k);
        p.setPen(QPen(c, height * 0.035));
        p.drawEllipse(tip, radius, radius);
    }
    const double mastSize = height * 0.9;
    p.save();
    // The painter is shifted so that the helpers' local tip (mastSize/2, 0.36·mastSize) lands on
    // the banner's tip point.
    p.translate(tip.x() - mastSize / 2, tip.y() - mastSize * 0.36);
    DrawWaves(p, mastSize, QPointF(mastSize / 2, mastSize * 0.36), 3, QColor(0x9f, 0xd0, 0xff));
    DrawMast(p, mastSize, QPointF(mastSize / 2, mastSize * 0.36), QColor(0xe8, 0xee, 0xf5),
             QColor(0xff, 0xb3, 0x2e));
    p.restore();

    QFont big("Liberation Sans");
    big.setBold(true);
    // The name's font is half the banner's height in pixels; the subtitle below it uses 13%.
    big.setPixelSize(static_cast<int>(height * 0.5));
    p.setFont(big);
    p.setPen(Qt::white);
    const QRectF nameBox(width * 0.06, height * 0.08, width * 0.6, height * 0.58);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VX"));

    QFont small("Liberation Sans");
    small.setPixelSize(static_cast<int>(height * 0.13));
    p.setFont(small);
    p.setPen(QColor(0xc9, 0xde, 0xf5));
    p.drawText(QRectF(width * 0.065, height * 0.66, width * 0.7, height * 0.2),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("telemetria GSM/GPRS"));
    p.end();
    return pixmap;
}

QPixmap SplashModule(int size, const QColor& background) {
    QPixmap pixmap(size, size);
    pixmap.fill(background);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are fractions of s, so the drawing scales with size.
    const double s = size;

    // Stub antenna on the top edge.
    p.setPen(QPen(QColor(0x2b, 0x2f, 0x36), s * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.72, s * 0.3), QPointF(s * 0.72, s * 0.08));

    // Housing.
    const QRectF body(s * 0.12, s * 0.28, s * 0.76, s * 0.58);
    QLinearGradient shell(body.topLeft(), body.bottomLeft());
    shell.setColorAt(0, QColor(0xf4, 0xf6, 0xf8));
    shell.setColorAt(1, QColor(0xc8, 0xce, 0xd6));
    p.setPen(QPen(QColor(0x5a, 0x63, 0x6e), s * 0.02));
    p.setBrush(shell);
    p.drawRoundedRect(body, s * 0.06, s * 0.06);

    // Label plate with the family name.
    const QRectF plate(body.left() + s * 0.07, body.top() + s * 0.08, s * 0.36, s * 0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x17, 0x5d, 0xa8));
    p.drawRoundedRect(plate, s * 0.02, s * 0.02);
    QFont f("Liberation Sans");
    f.setBold(true);
    f.setPixelSize(static_cast<int>(s * 0.13));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(plate, Qt::AlignCenter, QStringLiteral("VX"));

    // Status lamps.
    const QColor lamps[] = {QColor(0x2e, 0xc4, 0x5a), QColor(0xff, 0xb3, 0x2e),
                            QColor(0xe0, 0x40, 0x3a)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(lamps[i]);
        p.setPen(QPen(lamps[i].darker(150), s * 0.012));
        // The three lamps go from right to left, 0.09·s apart, along one line near the top of the
        // housing.
        p.drawEllipse(QPointF(body.right() - s * 0.1 - i * s * 0.09, body.top() + s * 0.17),
                      s * 0.03, s * 0.03);
    }

    // Terminal block along the bottom edge.
    p.setPen(QPen(QColor(0x3a, 0x40, 0x48), s * 0.012));
    // The six screws are spaced 0.105·s apart and are each 0.075·s wide, so the last one ends
    // 0.67·s into the 0.76·s-wide housing.
    for (int i = 0; i < 6; ++i) {
        const QRectF screw(body.left() + s * 0.07 + i * s * 0.105, body.bottom() - s * 0.17,
                           s * 0.075, s * 0.075);
        p.setBrush(QColor(0x8d, 0x96, 0xa0));
        p.drawEllipse(screw);
        p.drawLine(QPointF(screw.left() + s * 0.015, screw.center().y()),
                   QPointF(screw.right() - s * 0.015, screw.center().y()));
    }
    p.end();
    return pixmap;
}

} // namespace vx
