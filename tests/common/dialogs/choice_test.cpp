/*
 * Drives TChoice through its public members and checks what Execute, result() and the button
 * captions give back. Each case queues an action with WhenShown so that it runs inside the modal
 * loop Execute starts. The countdown is stepped by calling TimerTimer directly, so a test decides
 * exactly how many seconds pass. Language cases rely on the fixture's own language folder, plus a
 * fresh home and locale for each case.
 */
#include "common/dialogs/choice.h"
#include "tests/common/dialogs/dialog_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

namespace {

using vx::test::DialogTest;
using vx::test::ScopedEnv;
using vx::test::WhenShown;

using ChoiceTest = DialogTest;

// One way of answering: the time given to the constructor, the action run once the modal loop is
// up, and the value Execute must return.
struct ChoiceCase {
    const char* name;
    int timeMs;
    std::function<void(TChoice&)> action;
    int result;
};

TEST_F(ChoiceTest, ExecuteAnswersYesNoOrCancel) {
    // Clicks on a line or on the frame, Escape and an expired zero time all expect one shared
    // value, which differs from the Yes and No values.
    const ChoiceCase cases[] = {
        {"yes", 10000, [](TChoice& w) { w.YesBtn->click(); }, 6},
        {"no", 10000, [](TChoice& w) { w.NoBtn->click(); }, 7},
        {"click on a line", 10000, [](TChoice& w) { QTest::mouseClick(w.Wiersz1, Qt::LeftButton); },
         2},
        {"click on the frame", 10000,
         [](TChoice& w) { QTest::mouseClick(w.Frame1, Qt::LeftButton, {}, QPoint(3, 3)); }, 2},
        {"Escape", 10000, [](TChoice& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 2},
        {"nobody answers", 0, [](TChoice&) {}, 2},
    };
    for (const ChoiceCase& c : cases) {
        // A fresh dialog per case, so the way one case closed cannot carry into the next.
        TChoice choice(nullptr, c.timeMs, "Pytanie", "Czy zapisać?", nullptr, nullptr, nullptr);
        // Queued before Execute, so the action fires inside its loop; it captures choice by
        // reference, which lives for this loop iteration only.
        WhenShown([&] { c.action(choice); });
        EXPECT_EQ(choice.Execute(), c.result) << c.name;
        // Whichever way the dialog ended, no animation may be left behind.
        EXPECT_EQ(choice.Animation(), nullptr) << c.name;
    }
}

// Whole seconds are the time divided by 1000 and truncated, with a floor of one: 1999 ms gives 1,
// and 0 or -3000 also give 1.
TEST_F(ChoiceTest, AnswersCancelAfterTheWholeSecondsOfItsTime) {
    struct {
        int ms;
        int seconds;
    } const cases[] = {{10000, 10}, {2000, 2}, {1999, 1}, {999, 1}, {0, 1}, {-3000, 1}};
    for (const auto& c : cases) {
        TChoice choice;
        choice.SetTime(c.ms);
        EXPECT_EQ(choice.Seconds(), c.seconds) << c.ms;
        choice.show();
        // Runs seconds - 1 ticks, which must leave the dialog open; for 2000 ms that is one tick,
        // and the second tick closes it with kCancel.
        for (int i = 0; i < c.seconds - 1; ++i) {
            choice.TimerTimer();
        }
        EXPECT_TRUE(choice.isVisible()) << c.ms;
        choice.TimerTimer();
        EXPECT_FALSE(choice.isVisible()) << c.ms;
        EXPECT_EQ(choice.result(), TChoice::kCancel) << c.ms;
    }
}

// A default-built dialog reports 0 seconds and stays up through 100 ticks, unlike SetTime(0),
// which gives one second.
TEST_F(ChoiceTest, WithoutATimeItWaitsForAnAnswer) {
    TChoice choice;
    EXPECT_EQ(choice.Seconds(), 0);
    choice.show();
    for (int i = 0; i < 100; ++i) {
        choice.TimerTimer();
    }
    EXPECT_TRUE(choice.isVisible());
}

TEST_F(ChoiceTest, TimeRunningOutBeforeExecuteIsTheAnswer) {
    TChoice choice(nullptr, 1000, "Pytanie", "Czy zapisać?", nullptr, nullptr, nullptr);
    // One tick uses up the single second before Execute is called.
    choice.TimerTimer();                        // the countdown runs from creation
    WhenShown([&] { choice.YesBtn->click(); }); // only reached if it wrongly shows itself
    EXPECT_EQ(choice.Execute(), TChoice::kCancel);
    // Runs the leftover queued click now, so that it cannot act inside the loop of the second
    // Execute.
    QCoreApplication::processEvents();

    // Setting a time after expiry restarts the countdown, so Execute waits for the click again.
    choice.SetTime(5000); // a new time gives a new chance
    WhenShown([&] { choice.YesBtn->click(); });
    EXPECT_EQ(choice.Execute(), TChoice::kYes);
}

// One dialog is reused across the cases, so "before" is whatever font the previous case left on
// it.
TEST_F(ChoiceTest, ButtonCaptionsAndFontComeFromTheLanguageFile) {
    const std::filesystem::path file = languageDir_.path() / "VXdll.VXl";
    const std::string shipped = vx::test::ReadFileBytes(VX_SHIPPED_DIALOG_LANGUAGE);
    ASSERT_FALSE(shipped.empty());
    // In the first case, Set=2 picks the second language line (Liberation Mono, 14). Captions hold
    // one entry per language, split by ";", with "\;" standing for a literal semicolon. YES___
    // therefore gives "Yes;sir", and NO____, which has a single entry, gives an empty caption.
    struct {
        const char* name;
        std::string content; // empty: no file
        const char* locale;
        const char* yes;
        const char* no;
        const char* family; // null: the font stays as it was
        int size;
    } const cases[] = {
        {"own file, second language",
         "[Language]\nSet=2\n1=Polish;;238;0\n2=English;Liberation Mono;0;14\n"
         "[VX_cho]\nYES___=Tak\\;jest;Yes\\;sir\nNO____=Nie\n",
         "pl_PL.UTF-8", "Yes;sir", "", "Liberation Mono", 14},
        {"no file", "", "en_US.UTF-8", "tak", "nie", nullptr, 0},
        {"shipped file, Polish user", shipped, "pl_PL.UTF-8", "tak", "nie", "Liberation Sans", 10},
        {"shipped file, English user", shipped, "en_GB.UTF-8", "yes", "no", "Liberation Sans", 10},
    };
    TChoice choice;
    for (const auto& c : cases) {
        // Each case is a user of its own: the language a user once chose is kept for them.
        const vx::test::TempHome user;
        ScopedEnv locale("LC_ALL", c.locale);
        // Removes the previous case's file, so the "no file" case really has none.
        std::filesystem::remove(file);
        if (!c.content.empty()) {
            vx::test::WriteFileBytes(file, c.content);
        }
        const QFont before = choice.font();
        choice.SetLanguage();
        EXPECT_EQ(choice.YesBtn->text(), QString::fromUtf8(c.yes)) << c.name;
        EXPECT_EQ(choice.NoBtn->text(), QString::fromUtf8(c.no)) << c.name;
        // A null family means the whole font must equal the one from before SetLanguage.
        if (c.family != nullptr) {
            EXPECT_EQ(choice.font().family(), QString::fromUtf8(c.family)) << c.name;
            EXPECT_EQ(choice.font().pointSize(), c.size) << c.name;
        } else {
            EXPECT_EQ(choice.font(), before) << c.name;
        }
    }
}

TEST_F(ChoiceTest, ShowingTheWindowPutsTheCaptionsOn) {
    // The fixture's language folder is empty, so the Yes caption must be the built-in "tak".
    TChoice choice(nullptr, 10000, "Pytanie", "Czy zapisać?", nullptr, nullptr, nullptr);
    QString yes;
    WhenShown([&] {
        // Read inside the loop because the captions are put on when the window is shown.
        yes = choice.YesBtn->text();
        choice.NoBtn->click();
    });
    EXPECT_EQ(choice.Execute(), TChoice::kNo);
    EXPECT_EQ(yes, QStringLiteral("tak"));
}

} // namespace
