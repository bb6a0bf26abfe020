/*
 * Covers TLogo: its fifteen-second countdown stepped by TimerTimer, closing on a click, and the
 * version and build date in the close button's caption. It also checks the LOGO entry in both
 * modes. Threaded, it returns at once and the window frees itself when closed. Modal, when called
 * from another thread, it shows the window on the GUI thread and keeps its caller waiting.
 */
#include "common/dialogs/logo.h"
#include "tests/common/dialogs/dialog_fixture.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <thread>

namespace {

using vx::test::DialogTest;

using LogoTest = DialogTest;

// LOGO creates its own window, so the tests find it by scanning the visible top-level windows;
// this returns nullptr when none is up.
TLogo* ShownLogo() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* logo = qobject_cast<TLogo*>(w); logo != nullptr && logo->isVisible()) {
            return logo;
        }
    }
    return nullptr;
}

TEST_F(LogoTest, CountsDownFifteenSecondsThenCloses) {
    TLogo logo;
    logo.show();
    EXPECT_EQ(logo.Seconds(), 15);
    // 14 ticks keep it open; the 15th closes it.
    for (int i = 0; i < 14; ++i) {
        logo.TimerTimer();
    }
    EXPECT_TRUE(logo.isVisible());
    logo.TimerTimer();
    EXPECT_FALSE(logo.isVisible());
}

TEST_F(LogoTest, AnyClickClosesIt) {
    for (int target = 0; target < 3; ++target) {
        TLogo logo;
        logo.show();
        // One of the labels, the picture and the close button, each clicked in turn.
        QWidget* widgets[] = {logo.Labels[3], logo.Image1, logo.CloseButton};
        QTest::mouseClick(widgets[target], Qt::LeftButton);
        EXPECT_FALSE(logo.isVisible()) << target;
    }
}

TEST_F(LogoTest, CloseButtonShowsVersionAndBuildDate) {
    TLogo logo;
    // The build date must parse as an ISO date.
    const QDate built = QDate::fromString(QString::fromLatin1(vx::DialogsBuildDate()), Qt::ISODate);
    EXPECT_TRUE(built.isValid()) << vx::DialogsBuildDate();
    EXPECT_GE(built.year(), 2024);
    EXPECT_TRUE(logo.CloseButton->text().contains(QString::fromLatin1(vx::DialogsVersion())));
    EXPECT_TRUE(logo.CloseButton->text().contains(QString::fromLatin1(vx::DialogsBuildDate())));
    for (const QLabel* label : logo.Labels) {
        EXPECT_FALSE(label->text().isEmpty());
    }
}

TEST_F(LogoTest, ThreadedLogoReturnsAtOnceAndFreesItselfWhenClosed) {
    LOGO(true);
    QPointer<TLogo> logo = ShownLogo();
    ASSERT_TRUE(logo);
    logo->CloseButton->click();
    // The QPointer turns null once the window deletes itself; the wait processes events, including
    // that deletion.
    EXPECT_TRUE(QTest::qWaitFor([&] { return logo.isNull(); }, 10000));
}

TEST_F(LogoTest, ModalLogoCalledFromAnotherThreadRunsOnTheGuiThread) {
    std::atomic<bool> returned{false};
    bool closedOnGuiThread = false;
    bool callerWaited = false;
    // The window runs its own loop inside the wait below; close it from within that loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (TLogo* logo = ShownLogo()) {
            // Records whether the window lives on the GUI thread and whether the caller was still
            // blocked.
            closedOnGuiThread = logo->thread() == QApplication::instance()->thread();
            callerWaited = !returned;
            logo->CloseButton->click();
        }
    });
    closer.start(10);
    std::thread caller([&] {
        LOGO(false);
        returned = true;
    });
    const bool done = QTest::qWaitFor([&] { return returned.load(); }, 10000);
    closer.stop();
    caller.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(closedOnGuiThread);
    EXPECT_TRUE(callerWaited);
    // After the caller returns, no visible logo may remain.
    QCoreApplication::processEvents();
    EXPECT_EQ(ShownLogo(), nullptr);
}

} // namespace
