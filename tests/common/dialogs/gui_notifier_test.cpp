/*
 * Checks that after InstallGuiNotifier, vx::Notify raises a QMessageBox with the given title, text
 * and icon. It does so from the GUI thread and from a worker thread, and the worker must stay
 * blocked until the box is closed on the GUI thread. TearDown installs an empty notifier again.
 */
#include "common/dialogs/gui_notifier.h"
#include "common/platform/notifier.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// What the closed box showed, filled in by CloseBox.
struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Closes the message box that is up, remembering what it showed.
bool CloseBox(Seen& seen) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The timer may fire before any modal box exists; the false result lets the caller try again
    // later.
    if (box == nullptr) {
        return false;
    }
    seen = {box->windowTitle(), box->text(), box->icon()};
    box->button(QMessageBox::Ok)->click();
    return true;
}

class GuiNotifierTest : public ::testing::Test {
protected:
    void SetUp() override { vx::InstallGuiNotifier(); }
    void TearDown() override { vx::SetNotifier({}); }
};

TEST_F(GuiNotifierTest, ShowsABoxOnTheGuiThread) {
    Seen seen;
    // Queued before Notify, so it runs inside the box's own modal loop; Notify returns only after
    // this close.
    QTimer::singleShot(0, [&] { CloseBox(seen); });
    vx::Notify("Błąd szyfrowania", "Nie można utworzyć klucza", vx::NotifyIcon::Warning);
    EXPECT_EQ(seen.title, QString::fromUtf8("Błąd szyfrowania"));
    EXPECT_EQ(seen.text, QString::fromUtf8("Nie można utworzyć klucza"));
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

TEST_F(GuiNotifierTest, CallFromAnotherThreadWaitsForTheBoxOnTheGuiThread) {
    std::atomic<bool> returned{false};
    bool callerWaited = false;
    Seen seen;
    // The box runs its own loop inside the wait below; close it from within that loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // A box that is up while the worker has not yet returned shows that Notify blocked its
        // caller.
        if (!returned && QApplication::activeModalWidget() != nullptr) {
            callerWaited = true;
        }
        CloseBox(seen);
    });
    // Polls every 10 ms until a box appears and is closed.
    closer.start(10);
    std::thread worker([&] {
        vx::Notify("Log", "Brak pliku", vx::NotifyIcon::Error);
        returned = true;
    });
    // The GUI thread keeps processing events here for up to 10 s, which is where the worker's box
    // must appear.
    const bool done = QTest::qWaitFor([&] { return returned.load(); }, 10000);
    closer.stop();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(callerWaited);
    EXPECT_EQ(seen.title, QStringLiteral("Log"));
    EXPECT_EQ(seen.text, QStringLiteral("Brak pliku"));
    // NotifyIcon::Error is expected to show as QMessageBox::Critical, and Warning, in the test
    // above, as Warning.
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

} // namespace
