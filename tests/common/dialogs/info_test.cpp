/*
 * Exercises TInfo: the constructor and setters, the result Execute gives for each way of closing,
 * the tick-based self-close, and the window position kept in settings under Windows/Info_X and
 * Info_Y. It also covers the animation, started by SetText and switched by messages posted to the
 * window's handle. Ticks are advanced by calling TimerTimer directly.
 */
#include "common/dialogs/anim.h"
#include "common/dialogs/info.h"
#include "common/platform/handle_table.h"
#include "common/services/settings.h"
#include "tests/common/dialogs/dialog_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

using vx::test::DialogTest;
using vx::test::WhenShown;

using InfoTest = DialogTest;

TEST_F(InfoTest, ConstructorSetsTimeCaptionAndTheGivenLines) {
    // 2500 ms gives 15 ticks; null line arguments leave their labels empty.
    TInfo info(nullptr, 2500, "UWAGA!", "Zażółć gęślą jaźń", nullptr, "trzecia", nullptr);
    EXPECT_EQ(info.Ticks(), 15);
    EXPECT_EQ(info.windowTitle(), QString::fromUtf8("UWAGA!"));
    EXPECT_EQ(info.Wiersz1->text(), QString::fromUtf8("Zażółć gęślą jaźń"));
    EXPECT_TRUE(info.Wiersz2->text().isEmpty());
    EXPECT_EQ(info.Wiersz3->text(), QStringLiteral("trzecia"));

    // Index 0 of SetText sets the window title, and the other indexes set the matching lines.
    info.SetText(4, "czwarta");
    info.SetText(0, "Tytuł");
    info.ButtonTxt("Dalej");
    EXPECT_EQ(info.Wiersz4->text(), QStringLiteral("czwarta"));
    EXPECT_EQ(info.windowTitle(), QString::fromUtf8("Tytuł"));
    EXPECT_EQ(info.OkButton->text(), QStringLiteral("Dalej"));
    // None of the setters shows the window.
    EXPECT_FALSE(info.isVisible());
}

struct InfoCase {
    const char* name;
    std::function<void(TInfo&)> action;
    int result;
};

TEST_F(InfoTest, ExecuteReturnsTheResultOfHowItWasClosed) {
    // OK gives one value, the timer another, and every other way of closing shares a third.
    const InfoCase cases[] = {
        {"OK button", [](TInfo& w) { w.OkButton->click(); }, 1},
        {"click on a line", [](TInfo& w) { QTest::mouseClick(w.Wiersz2, Qt::LeftButton); }, 2},
        {"click on the picture", [](TInfo& w) { QTest::mouseClick(w.Podklad, Qt::LeftButton); }, 2},
        {"click on a frame",
         [](TInfo& w) { QTest::mouseClick(w.Frame2, Qt::LeftButton, {}, QPoint(3, 3)); }, 2},
        {"Escape", [](TInfo& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 2},
        {"close request", [](TInfo& w) { w.close(); }, 2},
        {"timer", [](TInfo&) {}, 8},
    };
    for (const InfoCase& c : cases) {
        // 330 ms is two ticks, so in the "timer" case the window closes by itself with no action
        // taken.
        TInfo info(nullptr, 330, "Test", "linia", nullptr, nullptr, nullptr);
        WhenShown([&] { c.action(info); });
        EXPECT_EQ(info.Execute(), c.result) << c.name;
        EXPECT_FALSE(info.isVisible()) << c.name;
        EXPECT_EQ(info.Animation(), nullptr) << c.name << ": animation thread gone";
    }
}

// The ticks are the time divided by 165 and truncated, so 2500 gives 15, 329 gives 1 and 330 gives
// 2. Anything under 165, and any negative time, gives 0.
TEST_F(InfoTest, ClosesItselfAfterTheWholeTicksOfItsTime) {
    struct {
        int ms;
        int ticks; // 0: never closes by itself
    } const cases[] = {{2500, 15}, {165, 1}, {329, 1}, {330, 2},
                       {164, 0},   {100, 0}, {0, 0},   {-500, 0}};
    for (const auto& c : cases) {
        TInfo info;
        info.SetTime(c.ms);
        EXPECT_EQ(info.Ticks(), c.ticks) << c.ms;
        info.Display();
        ASSERT_TRUE(info.isVisible());
        // A window that never closes is ticked 1000 times; otherwise one tick fewer than it needs.
        const int open = c.ticks == 0 ? 1000 : c.ticks - 1;
        for (int i = 0; i < open; ++i) {
            info.TimerTimer();
        }
        EXPECT_TRUE(info.isVisible()) << c.ms;
        // With two or more ticks, the animation must already have stopped one tick before the
        // close.
        if (c.ticks >= 2) {
            EXPECT_FALSE(info.AnimationRunning()) << c.ms << ": comes to rest one tick early";
        }
        if (c.ticks != 0) {
            info.TimerTimer();
            EXPECT_FALSE(info.isVisible()) << c.ms;
            EXPECT_EQ(info.result(), TInfo::kTimedOut) << c.ms;
        }
    }
}

TEST_F(InfoTest, PositionIsStoredOnCloseAndUsedByTheNextWindow) {
    SET_INT_KEY("Windows", "Info_X", 250);
    SET_INT_KEY("Windows", "Info_Y", 180);
    QPoint seen;
    {
        // Scoped so that the window is destroyed before the stored keys are checked.
        TInfo info;
        WhenShown([&] {
            seen = info.pos();
            // Moved inside the loop; the new place is written to settings when the window closes.
            info.move(310, 220);
            info.OkButton->click();
        });
        EXPECT_EQ(info.Execute(), TInfo::kOk);
    }
    EXPECT_EQ(seen, QPoint(250, 180));
    EXPECT_EQ(GET_INT_KEY("Windows", "Info_X", 0), 310);
    EXPECT_EQ(GET_INT_KEY("Windows", "Info_Y", 0), 220);

    // A new window must open at the position the previous one stored.
    TInfo next;
    WhenShown([&] {
        seen = next.pos();
        next.OkButton->click();
    });
    next.Execute();
    EXPECT_EQ(seen, QPoint(310, 220));
}

TEST_F(InfoTest, DefaultPositionAndAPositionOffEveryScreen) {
    QPoint seen;
    TInfo info;
    WhenShown([&] {
        seen = info.pos();
        info.OkButton->click();
    });
    info.Execute();
    // With no stored keys, the window opens at 100,100.
    EXPECT_EQ(seen, QPoint(100, 100));

    SET_INT_KEY("Windows", "Info_X", -20000);
    SET_INT_KEY("Windows", "Info_Y", 30000);
    TInfo lost;
    WhenShown([&] {
        seen = lost.pos();
        lost.OkButton->click();
    });
    lost.Execute();
    // The point is offset by 5,5 so that it lies inside the window rather than on its corner.
    EXPECT_NE(QGuiApplication::screenAt(seen + QPoint(5, 5)), nullptr)
        << "kept on a screen, at " << seen.x() << "," << seen.y();
}

TEST_F(InfoTest, MessageStartsAndStopsTheAnimation) {
    TInfo info;
    // The third argument shows the window and starts the animation.
    info.SetText(1, "postęp", true);
    ASSERT_TRUE(info.isVisible());
    ASSERT_NE(info.Handle(), 0u);
    // Lets the animation start before it is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(info.AnimationRunning());

    // wParam 0 stops the animation and wParam 1 starts it again.
    ASSERT_TRUE(vx::PostMessage(info.Handle(), TInfo::kAnimationMessage, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(info.AnimationRunning());

    ASSERT_TRUE(vx::PostMessage(info.Handle(), TInfo::kAnimationMessage, 1, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(info.AnimationRunning());

    const vx::WindowHandle handle = info.Handle();
    // Closing ends the animation while the handle stays registered.
    info.close();
    EXPECT_EQ(info.Animation(), nullptr);
    EXPECT_TRUE(vx::IsWindow(handle)) << "registered for as long as the object lives";
}

} // namespace
