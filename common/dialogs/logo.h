#pragma once

#include "common/vx0_export.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;
class QTimer;

// Splash window: pictures, product and contact texts, the version and build date on its
// close button. Closes after 15 s or on any click.
class VX0_API TLogo : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSeconds = 15;

    explicit TLogo(QWidget* owner = nullptr);
    ~TLogo() override;

    int Seconds() const { return seconds_; }

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    std::array<QLabel*, 6> Labels{};
    QPushButton* CloseButton = nullptr;
    QTimer* Timer = nullptr;

public slots:
    void TimerTimer();
    void CloseButtonClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int seconds_ = kSeconds;
};

// Shows the splash window. false: modally, returning when it is closed; true: returns at
// once while the window shows itself. Windows live on the GUI thread: calls from other
// threads are handed to it.
VX0_API void LOGO(bool threaded);

namespace vx {
// "1.0.0" style version and the build date as YYYY-MM-DD.
VX0_API const char* DialogsVersion();
VX0_API const char* DialogsBuildDate();
} // namespace vx
