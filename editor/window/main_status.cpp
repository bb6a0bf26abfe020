/*
 * Builds the editor's status bar from four widgets in a fixed order: a lamp coloured by the module
 * state, two sunken text panels for the program state and the selected module, and a panel showing
 * a small picture. The lamp and the picture panel hold a reference to the owning MainStatus and
 * read its state and picture when they paint. Each setter therefore stores the value first and
 * then asks the widget to repaint. The free functions draw the default picture and make its
 * background colour transparent before it is passed to SetPicture.
 */
#include "editor/window/main_status.h"

#include <QBitmap>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace vx {

// A text panel of a given width that never holds the window at a minimum size.
class MainStatus::Panel : public QLabel {
public:
    explicit Panel(QWidget* parent) : QLabel(parent) {
        setFrameShape(QFrame::Panel);
        setFrameShadow(QFrame::Sunken);
        setTextFormat(Qt::PlainText);
        // A Maximum horizontal policy lets the layout shrink the panel below its hint but never
        // stretch it past the width set by SetPanelWidth.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    }
    void SetPanelWidth(int width) {
        width_ = width;
        // updateGeometry makes the status bar's layout read the new sizeHint.
        updateGeometry();
    }
    int PanelWidth() const { return width_; }
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    // A zero minimum width means a narrow window squeezes the panel, instead of being held wide by
    // its text.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    int width_ = kTextWidth;
};

class MainStatus::Lamp : public QWidget {
public:
    explicit Lamp(const MainStatus& status, QWidget* parent) : QWidget(parent), status_(status) {
        setFixedWidth(kLampWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Diameter: the panel's height less 2 pixels at top and bottom, centred across.
        const int d = std::max(2, height() - 4);
        // For a 20-pixel-high panel d is 16, and the circle starts at x = (19 - 16) / 2 = 1.5.
        const QRectF circle((width() - d) / 2.0, 2, d, d);
        static const QColor kFill[] = {QColor(0xFF, 0x00, 0x00), QColor(0x00, 0xFF, 0x00),
                                       QColor(0xC0, 0xC0, 0xC0)};
        const int state = status_.ModuleState();
        painter.setPen(QPen(Qt::black, 2));
        // States outside 0..2 are drawn in the grey of state 2, so a stray value never indexes
        // past the three colours.
        painter.setBrush(kFill[state >= 0 && state <= 2 ? state : 2]);
        // Shrinking the square by a pixel on each side keeps the outer half of the 2-pixel pen
        // inside the panel.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }

private:
    const MainStatus& status_;
};

class MainStatus::PicturePanel : public QWidget {
public:
    // Free pixels above and below the picture: on the panel's edge it looks cut off.
    static constexpr int kMargin = 2;

    explicit PicturePanel(const MainStatus& status, QWidget* parent)
        : QWidget(parent), status_(status) {
        setFixedWidth(kPictureWidth);
    }
    void PictureChanged() {
        // The panel asks for the picture's height plus a margin above and below, so a 16-pixel
        // picture needs 20 pixels.
        setMinimumHeight(status_.Picture().height() + 2 * kMargin);
        update();
    }
    // Centred in the panel.
    QRect PictureRect() const {
        const QPixmap& picture = status_.Picture();
        if (picture.isNull()) {
            return {};
        }
        // With the fixed width of 25 and a 21-pixel picture, the left edge lands at x = 2.
        return {QPoint((width() - picture.width()) / 2, (height() - picture.height()) / 2),
                picture.size()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QPixmap& picture = status_.Picture();
        if (picture.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.drawPixmap(PictureRect().topLeft(), picture);
    }

private:
    const MainStatus& status_;
};

MainStatus::MainStatus(QWidget* parent)
    : QStatusBar(parent), lamp_(new Lamp(*this, this)), state_(new Panel(this)),
      module_(new Panel(this)), pictureBox_(new PicturePanel(*this, this)) {
    // The widgets are added in the order lamp, state, module, picture, which is the order of the
    // panels on screen.
    setSizeGripEnabled(false);
    addWidget(lamp_);
    addWidget(state_);
    addWidget(module_);
    addWidget(pictureBox_);
}

void MainStatus::SetModuleState(int state) {
    moduleState_ = state;
    // Only the lamp reads the state, so only the lamp is repainted.
    lamp_->update();
}

void MainStatus::SetStateText(const QString& text) {
    state_->setText(text);
}
QString MainStatus::StateText() const {
    return state_->text();
}
void MainStatus::SetModuleText(const QString& text) {
    module_->setText(text);
}
QString MainStatus::ModuleText() const {
    return module_->text();
}
void MainStatus::SetModuleWidth(int width) {
    // FormResize passes a negative width when the client is much narrower than its design size, so
    // the value is clamped at 0.
    module_->SetPanelWidth(std::max(0, width));
}
int MainStatus::ModuleWidth() const {
    return module_->PanelWidth();
}

void MainStatus::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    pictureBox_->PictureChanged();
}

QRect MainStatus::PictureArea() const {
    const QRect area = pictureBox_->PictureRect();
    // The rectangle is in the picture panel's coordinates; shifting it by the panel's position
    // gives status-bar coordinates, and an empty rectangle is returned as it is.
    return area.isNull() ? area : area.translated(pictureBox_->pos());
}

QPixmap StatusBarPicture() {
    QPixmap pixmap(21, 16);
    // The silver fill is the colour that TransparentCopy later reads from the top-left pixel, so
    // every drawn shape stays off pixel (0,0).
    pixmap.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A module with its antenna sending waves; everything keeps a pixel off the edges so
    // that nothing is cut.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0x40, 0x60, 0x90));
    p.drawRoundedRect(QRectF(1.5, 8.5, 10, 5), 1.5, 1.5);
    p.setBrush(QColor(0x90, 0xE0, 0x90));
    p.drawRect(QRectF(3.5, 10.5, 5, 1));
    const QPointF tip(9.5, 5.5);
    p.drawLine(QPointF(tip.x(), 8.5), tip);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x20, 0x50, 0xC0), 1));
    for (const auto& [radius, degrees] :
         {std::pair{2.5, 60}, std::pair{4.5, 45}, std::pair{6.5, 35}}) {
        // QPainter angles are in sixteenths of a degree, with 0 pointing right. Each arc therefore
        // spans from -degrees to +degrees and opens to the right of the antenna tip; the first
        // runs from -60 to 60 degrees at radius 2.5.
        p.drawArc(QRectF(tip.x() - radius, tip.y() - radius, 2 * radius, 2 * radius), -degrees * 16,
                  2 * degrees * 16);
    }
    return pixmap;
}

QPixmap TransparentCopy(const QPixmap& picture) {
    if (picture.isNull()) {
        return picture;
    }
    // The key colour is sampled from pixel (0,0), and every pixel of exactly that colour becomes
    // transparent through the mask.
    const QColor key = picture.toImage().pixelColor(0, 0);
    QPixmap copy(picture);
    copy.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
    return copy;
}

} // namespace vx
