#pragma once

#include <QPixmap>
#include <QStatusBar>

class QLabel;

namespace vx {

// The main window's status bar: panel 0 the connection lamp (19 pixels), panel 1 the
// program state (265), panel 2 the selected module (265), panel 3 the status-bar picture
// (25, centred).
class MainStatus : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kLampWidth = 19;
    static constexpr int kTextWidth = 265;
    static constexpr int kPictureWidth = 25;

    explicit MainStatus(QWidget* parent = nullptr);

    // 0 program stopped (red), 1 running (green), 2 disconnected or unknown (light grey).
    void SetModuleState(int state);
    int ModuleState() const { return moduleState_; }

    void SetStateText(const QString& text);
    QString StateText() const;
    void SetModuleText(const QString& text);
    QString ModuleText() const;
    void SetModuleWidth(int width);
    int ModuleWidth() const;

    // The status-bar picture (a copy whose top-left colour is transparent).
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }
    // Where the picture is drawn, in the status bar's coordinates (empty without one).
    QRect PictureArea() const;

private:
    class Panel;
    class Lamp;
    class PicturePanel;

    Lamp* lamp_;
    Panel* state_;
    Panel* module_;
    PicturePanel* pictureBox_;
    QPixmap picture_;
    int moduleState_ = 2;
};

// The picture of the status bar, drawn in code on a silver ground (its transparent colour).
QPixmap StatusBarPicture();
// A copy of the picture with every pixel of its top-left colour made transparent.
QPixmap TransparentCopy(const QPixmap& picture);

} // namespace vx
