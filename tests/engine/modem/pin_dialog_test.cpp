/*
 * Drives the PIN dialog with simulated keys and clicks. The entry takes digits only, is masked,
 * and is capped at eight; OK is enabled from four digits. Escape and the missing close button
 * cannot end the dialog. show() clears a left-over entry and starts a one-second timer that sets
 * both shared flags, and an abandon predicate ends a running exec() rejected with no PIN.
 */
#include "engine/modem/pin_wnd.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Fixture {
    std::atomic<uint8_t> threadAlive{0};
    std::atomic<uint8_t> loopAlive{0};
    // Declared after the two flags it points to, the dialog is built after them and destroyed
    // before them.
    vx::TPIN_Frm dialog{nullptr, &threadAlive, &loopAlive};
};

TEST(PinDialog, OkFromFourDigitsMaskedAndOnlyDigits) {
    Fixture f;
    f.dialog.show();
    EXPECT_EQ(f.dialog.windowTitle(), "Kod PIN");
    EXPECT_FALSE(f.dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(f.dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(f.dialog.PIN->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f.dialog.OK->isEnabled());
    QTest::keyClicks(f.dialog.PIN, "12a3");
    EXPECT_EQ(f.dialog.PIN->text(), "123");
    EXPECT_FALSE(f.dialog.OK->isEnabled());
    QTest::keyClicks(f.dialog.PIN, "4");
    EXPECT_TRUE(f.dialog.OK->isEnabled());
    QTest::keyClicks(f.dialog.PIN, "567890");
    EXPECT_EQ(f.dialog.PIN->text(), "12345678");
    // Escape does not end it; "OK" does, with the entry.
    QTest::keyClick(&f.dialog, Qt::Key_Escape);
    EXPECT_TRUE(f.dialog.isVisible());
    QTest::mouseClick(f.dialog.OK, Qt::LeftButton);
    EXPECT_FALSE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(f.dialog.PinResult(), "12345678");
}

TEST(PinDialog, ShowClearsTheEntryAndTimerKeepsTheThreadAlive) {
    Fixture f;
    f.dialog.PIN->setText("9999");
    f.dialog.show();
    EXPECT_EQ(f.dialog.PIN->text(), "");
    EXPECT_FALSE(f.dialog.OK->isEnabled());
    EXPECT_EQ(f.dialog.Timer1->interval(), 1000);
    EXPECT_TRUE(f.dialog.Timer1->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.threadAlive == 1 && f.loopAlive == 1; }, 5000));
}

TEST(PinDialog, EndsWithoutPinWhenAbandoned) {
    Fixture f;
    bool stopping = false;
    f.dialog.SetAbandon([&] { return stopping; });
    // The single shot fires inside exec()'s event loop. It types a full PIN but never presses OK,
    // then turns the abandon predicate true, so the dialog must end rejected despite the entry.
    QTimer::singleShot(100, [&] {
        QTest::keyClicks(f.dialog.PIN, "1234");
        stopping = true;
    });
    EXPECT_EQ(f.dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(f.dialog.PinResult(), "");
}

} // namespace
