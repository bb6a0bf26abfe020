/*
 * Yes/no window built on MessageForm, with two buttons and a one-second countdown. The timer
 * starts in the constructor but counts only after SetTime has made seconds_ non-zero. When one
 * second is left it stops the animation; at zero it finishes with kCancel. If time runs out before
 * the window is visible, expired_ makes Execute return kCancel without showing it. The button
 * captions are reread from the language file on every show.
 */
#include "common/dialogs/choice.h"

#include "common/dialogs/language_font.h"
#include "common/services/language.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kTickMs = 1000;

TLangEntry MakeEntry(const char* key, const char* text) {
    TLangEntry entry{};
    // Copying at most size-1 characters into a zero-initialised entry keeps the text
    // NUL-terminated even when it is cut.
    std::strncpy(entry.Key, key, sizeof(entry.Key) - 1);
    std::strncpy(entry.Text, text, sizeof(entry.Text) - 1);
    return entry;
}

} // namespace

TChoice::TChoice(QWidget* owner) : vx::MessageForm(owner, kCancel) {
    setObjectName(QStringLiteral("TChoice"));
    YesBtn = new QPushButton(QStringLiteral("Tak"), this);
    YesBtn->setObjectName(QStringLiteral("YesBtn"));
    NoBtn = new QPushButton(QStringLiteral("Nie"), this);
    NoBtn->setObjectName(QStringLiteral("NoBtn"));
    for (QPushButton* button : {YesBtn, NoBtn}) {
        button->setMinimumWidth(90);
        // With autoDefault off, Enter does not press whichever button has focus.
        button->setAutoDefault(false);
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(YesBtn);
    row->addSpacing(24);
    row->addWidget(NoBtn);
    row->addStretch();
    AddButtonRow(row);
    connect(YesBtn, &QPushButton::clicked, this, &TChoice::YesBtnClick);
    connect(NoBtn, &QPushButton::clicked, this, &TChoice::NoBtnClick);
    connect(Timer, &QTimer::timeout, this, &TChoice::TimerTimer);
    Timer->start(kTickMs);
}

TChoice::TChoice(QWidget* owner, int timeMs, const char* title, const char* line1,
                 const char* line2, const char* line3, const char* line4)
    : TChoice(owner) {
    SetTime(timeMs);
    SetLine(0, title);
    SetLine(1, line1);
    SetLine(2, line2);
    SetLine(3, line3);
    SetLine(4, line4);
}

TChoice::~TChoice() = default;

void TChoice::SetTime(int ms) {
    // For example, 2500 ms gives 2 seconds and 300 ms gives 1, so a timeout never becomes 0, which
    // would mean waiting forever. The call also clears expired_ and restarts the timer, so a
    // reused window can time out again.
    seconds_ = ms / 1000 < 1 ? 1 : ms / 1000;
    expired_ = false;
    if (!Timer->isActive()) {
        Timer->start(kTickMs);
    }
}

void TChoice::SetText(int which, const char* text) {
    SetLine(which, text);
}

int TChoice::Execute() {
    return expired_ ? kCancel : exec();
}

void TChoice::SetLanguage() {
    // Fresh defaults on every call: a language read earlier must not stick to the entries.
    TLangEntry yes = MakeEntry("YES___", "tak");
    TLangEntry no = MakeEntry("NO____", "nie");
    TLangEntry* entries[] = {&yes, &no, nullptr};
    // When the file has no such section the entries are untouched, so the defaults "tak" and "nie"
    // are shown.
    vx::ApplyLanguage(this, "VX_cho", entries);
    YesBtn->setText(QString::fromUtf8(yes.Text));
    NoBtn->setText(QString::fromUtf8(no.Text));
}

void TChoice::TimerTimer() {
    if (seconds_ == 0) {
        return; // no time given: waits for an answer
    }
    --seconds_;
    if (seconds_ == 0) {
        // Time that runs out before the window is shown is an answer all the same.
        expired_ = !isVisible();
        Finish(kCancel);
    } else if (seconds_ == 1) {
        // The animation stops one second early so it can come to rest before the window closes.
        SetAnimation(false);
    }
}

void TChoice::YesBtnClick() {
    Finish(kYes);
}

void TChoice::NoBtnClick() {
    Finish(kNo);
}

void TChoice::showEvent(QShowEvent* event) {
    vx::MessageForm::showEvent(event);
    SetLanguage();
    StartAnimation();
    // The layout is activated first so that rect() already has its final size for centring.
    layout()->activate();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void TChoice::hideEvent(QHideEvent* event) {
    EndAnimation();
    vx::MessageForm::hideEvent(event);
}
