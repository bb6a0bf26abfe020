/*
 * A modal, always-on-top dialog that collects a masked PIN of 4 to 8 digits and can be closed only
 * by "OK" or by its abandon callback. The constructor builds the field, the button and a
 * one-second timer. The timer writes 1 into both alive bytes on every tick and asks the callback
 * whether to give up. Only that abandon path sets the flag that lets reject() close the dialog.
 * PinResult is then empty.
 */
#include "engine/modem/pin_wnd.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTimer>

namespace vx {

TPIN_Frm::TPIN_Frm(QWidget* owner, std::atomic<uint8_t>* threadAlive,
                   std::atomic<uint8_t>* loopAlive)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint),
      threadAlive_(threadAlive), loopAlive_(loopAlive) {
    setWindowTitle("Kod PIN");
    setModal(true);
    PIN = new QLineEdit(this);
    PIN->setObjectName("PIN");
    PIN->setMaxLength(8);
    PIN->setEchoMode(QLineEdit::Password);
    // Empty text passes the validator so the field can be cleared; the four-digit floor is kept by
    // PINChange and OKClick instead.
    PIN->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,8}"), PIN));
    OK = new QPushButton("OK", this);
    OK->setObjectName("OK");
    OK->setDefault(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(PIN);
    layout->addWidget(OK);
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(PIN, &QLineEdit::textChanged, this, [this] { PINChange(); });
    connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Started here rather than in showEvent, so the alive bytes are refreshed for the dialog's
    // whole life.
    Timer1->start();
}

// Every showing starts from an empty field with "OK" disabled; without a primary screen the dialog
// keeps its position.
void TPIN_Frm::showEvent(QShowEvent* event) {
    PIN->clear();
    OK->setEnabled(false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TPIN_Frm::PINChange() {
    // "1234" enables "OK", while "123" leaves it disabled.
    OK->setEnabled(PIN->text().size() > 3);
}

void TPIN_Frm::OKClick() {
    // Repeats the floor, so accept() is never reached with fewer than 4 characters.
    if (PIN->text().size() <= 3) {
        return;
    }
    pin_ = PIN->text().trimmed();
    accept();
}

void TPIN_Frm::reject() {
    if (abandoned_) {
        QDialog::reject();
    }
}

void TPIN_Frm::Timer1Timer() {
    *threadAlive_ = 1;
    *loopAlive_ = 1;
    if (abandon_ && abandon_()) {
        abandoned_ = true;
        // Cleared so the caller reads an empty PIN and treats the dialog as unanswered.
        pin_.clear();
        reject();
    }
}

} // namespace vx
