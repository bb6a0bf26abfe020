/*
 * Information window built on MessageForm, with one OK button and a tick timer of kTickMs. ticks_
 * counts down only while the window is shown: showEvent starts the timer, and hideEvent and done
 * stop it. With one tick left the animation stops; at zero the window finishes with kTimedOut. The
 * window's position is saved to the settings in done() while visible. It is restored before a
 * modal run and on each show, unless the stored point no longer lies on any screen.
 */
#include "common/dialogs/info.h"

#include "common/dialogs/language_font.h"
#include "common/services/settings.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

constexpr const char* kPositionKey = "Windows";
constexpr int kDefaultPosition = 100;
// Part of the window that must lie on a screen for the stored position to be used.
constexpr int kVisibleMargin = 40;

} // namespace

TInfo::TInfo(QWidget* owner) : vx::MessageForm(owner, kCancel) {
    setObjectName(QStringLiteral("TInfo"));
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    OkButton->setMinimumWidth(90);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(OkButton);
    row->addStretch();
    AddButtonRow(row);
    connect(OkButton, &QPushButton::clicked, this, &TInfo::OkButtonClick);
    connect(Timer, &QTimer::timeout, this, &TInfo::TimerTimer);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TInfo::TInfo(QWidget* owner, int timeMs, const char* title, const char* line1, const char* line2,
             const char* line3, const char* line4)
    : TInfo(owner) {
    SetTime(timeMs);
    SetLine(0, title);
    SetLine(1, line1);
    SetLine(2, line2);
    SetLine(3, line3);
    SetLine(4, line4);
}

TInfo::~TInfo() = default;

void TInfo::SetTime(int ms) {
    // For example, 1000 ms gives 6 ticks (about 990 ms). Anything under 165 ms, or negative, gives
    // 0, which TimerTimer treats as no timeout.
    ticks_ = ms < 0 ? 0 : ms / kTickMs;
}

void TInfo::SetText(int which, const char* text, bool show) {
    SetLine(which, text);
    if (show) {
        Display();
    }
}

void TInfo::ButtonTxt(const char* text) {
    if (text != nullptr) {
        OkButton->setText(QString::fromUtf8(text));
    }
}

int TInfo::Execute() {
    // Hiding first means exec starts from a hidden window, so showEvent runs again even after
    // Display().
    hide();
    MoveToStoredPosition();
    return exec();
}

void TInfo::Display() {
    show();
    raise();
    // The immediate repaint draws the window before control returns to the caller, whatever the
    // event loop does next.
    repaint();
    SetAnimation(true);
}

void TInfo::TimerTimer() {
    if (ticks_ == 0) {
        return;
    }
    --ticks_;
    // With 6 ticks, the animation stops on the fifth tick and the window finishes on the sixth.
    if (ticks_ == 1) {
        SetAnimation(false); // comes to rest before the window goes
    } else if (ticks_ == 0) {
        Finish(kTimedOut);
    }
}

void TInfo::OkButtonClick() {
    Finish(kOk);
}

void TInfo::showEvent(QShowEvent* event) {
    vx::MessageForm::showEvent(event);
    vx::ApplyLanguage(this, "VX_Info");
    StartAnimation();
    MoveToStoredPosition();
    Timer->start(kTickMs);
}

void TInfo::hideEvent(QHideEvent* event) {
    Timer->stop();
    EndAnimation();
    vx::MessageForm::hideEvent(event);
}

void TInfo::done(int result) {
    Timer->stop();
    EndAnimation();
    // Saved only while visible, so a window finished before being shown does not overwrite the
    // stored position.
    if (isVisible()) {
        SET_INT_KEY(kPositionKey, "Info_X", x());
        SET_INT_KEY(kPositionKey, "Info_Y", y());
    }
    vx::MessageForm::done(result);
}

void TInfo::MoveToStoredPosition() {
    const QPoint stored(GET_INT_KEY(kPositionKey, "Info_X", kDefaultPosition),
                        GET_INT_KEY(kPositionKey, "Info_Y", kDefaultPosition));
    // A position stored on a screen that is gone would put the window out of reach.
    if (QGuiApplication::screenAt(stored + QPoint(kVisibleMargin, kVisibleMargin)) == nullptr) {
        return;
    }
    // For example, a stored (100,100) is used only if (140,140) lies on a screen.
    move(stored);
}
