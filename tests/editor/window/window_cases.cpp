// Cases of the main window. Each one runs in its own process (see window_launcher.cpp):
// the engine attaches to the shared blocks of VX_HOME when the program is loaded.

#include "common/dialogs/choice.h"
#include "common/dialogs/info.h"
#include "common/platform/paths.h"
#include "common/platform/shared_block.h"
#include "common/platform/shared_name.h"
#include "common/services/settings.h"
#include "editor/window/application.h"
#include "editor/window/main_status.h"
#include "editor/window/pmain.h"
#include "editor/window/program_table_model.h"
#include "editor/window/program_view.h"
#include "engine/attach.h"
#include "tests/support/temp_home.h"

#include "tests/support/modal_gate.h"
#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What a modal window said before it was answered.
struct ModalSeen {
    // Set by the first modal that gets handled and never reset; it stays false when no modal
    // appears while the body runs, which the refusal case at level -1 relies on.
    bool seen = false;
    QString title;
    // For a QMessageBox its text; for a TChoice its four rows joined with '|', e.g. "Czy na
    // pewno|zakończyć|aplikację|VXprog.Exe"; empty for any other dialog type.
    QString text;
};

// Runs `body`; the first modal window that appears meanwhile is recorded and handed to
// `answer`, which must close it.
ModalSeen WhileAnswering(const std::function<void(QWidget*)>& answer,
                         const std::function<void()>& body) {
    ModalSeen seen;
    // Ticks are ignored until the gate reports Ready, so a modal is only recorded and answered
    // after that point.
    const vx::test::ModalGate gate;
    // A timer is needed because the body blocks inside the modal's own event loop; the 10 ms ticks
    // are delivered by that loop while the body has not yet returned.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Once one modal is handled, every later tick returns here, so a second modal that appears
        // during the same body is never answered by this call.
        if (modal == nullptr || !gate.Ready() || seen.seen) {
            return;
        }
        // Marked before the answer runs, because the answer may let events run and a tick arriving
        // then must not handle the same modal twice.
        seen.seen = true;
        seen.title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.text = box->text();
        } else if (auto* choice = qobject_cast<TChoice*>(modal)) {
            seen.text = QStringList({choice->Wiersz1->text(), choice->Wiersz2->text(),
                                     choice->Wiersz3->text(), choice->Wiersz4->text()})
                            .join('|');
        }
        // The answer must close the modal; otherwise the body never returns and the test hangs.
        answer(modal);
    });
    poll.start();
    body();
    // Stopped as soon as the body returns, so modals opened afterwards are left to the next call.
    poll.stop();
    return seen;
}

// The modal must be a QDialog; QMessageBox is one, so this also dismisses the refusal and error
// boxes.
void AcceptBox(QWidget* modal) {
    static_cast<QDialog*>(modal)->accept();
}
// Precondition: the modal is a TChoice; used for the close query, which keeps the close going.
void AnswerYes(QWidget* modal) {
    qobject_cast<TChoice*>(modal)->YesBtn->click();
}
// Same precondition as AnswerYes; the No button cancels the close.
void AnswerNo(QWidget* modal) {
    qobject_cast<TChoice*>(modal)->NoBtn->click();
}

// Several passes let events posted by the handlers of earlier events (show, resize, layout) also
// be handled before the assertions read geometry.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// The log is read as raw bytes from Log.Txt under VX_HOME, and tests search it for lines the
// window wrote.
std::string LogText() {
    return vx::test::ReadFileBytes(vx::VxHome() / "Log.Txt");
}

// Each case gets a scratch working folder and an empty language folder, and starts at access level
// 0; cases that need another level overwrite it.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Without VX_HOME the case cannot attach to the launcher's shared blocks, so it stops at
        // once with a hint.
        ASSERT_NE(std::getenv("VX_HOME"), nullptr) << "run through window_test";
        // The user block must exist; level 0 is the one that sees every command, including
        // configuration.
        ASSERT_NE(vx::LogMapp(), nullptr);
        vx::LogMapp()->Level = 0;
        // Catalogues come from the working folder, language files from VX_LANG_DIR.
        previous_ = fs::current_path();
        // The catalogues are read from the working folder, so it has to be the scratch folder
        // before any window is built.
        fs::current_path(work_.path());
        // The folder is empty unless a case writes a file into it, so by default no language file
        // is found and the Polish texts stay.
        setenv("VX_LANG_DIR", languages_.path().c_str(), 1);
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the working folder is left before
        // work_ is removed.
        fs::current_path(previous_);
        unsetenv("VX_LANG_DIR");
    }

    // Without this copy the working folder holds no catalogues and the function list shows only
    // the 16 operators.
    void UseDemoCatalogues() {
        for (const char* name : {"Function.VXf", "Var.VXv"}) {
            fs::copy_file(vx::test::SourceDir() / "data" / "demo" / name, work_.path() / name);
        }
    }

    vx::test::TempDir work_;
    vx::test::TempDir languages_;
    fs::path previous_;
};

TEST_F(MainWindow, StartsWithFreshSettings) {
    UseDemoCatalogues();
    TFrmPrg window;
    ASSERT_FALSE(window.Refused());
    EXPECT_NE(LogText().find("TFrmPrg::FormCreate()"), std::string::npos);
    window.show();
    Settle();

    // With no stored placement the window opens at (10, 10).
    EXPECT_EQ(window.pos(), QPoint(10, 10));
    // The stored default width (640) is below the smallest the window allows.
    EXPECT_EQ(window.size(), QSize(665, 354));
    // The window grew to its minimum width, but the stored key keeps its default of 640.
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_W", 640), 640);
    EXPECT_EQ(window.windowTitle(), "VX edytor programu");
    EXPECT_TRUE(window.Timer->isActive());
    EXPECT_EQ(window.Timer->interval(), 1000);

    // The grid: 1024 program rows numbered from 0, the modifier columns hidden and "0".
    vx::ProgramView* grid = window.Program;
    // Grid rows are 1-based while model rows are 0-based: grid row 1024 is model row 1023, whose
    // header reads "1023".
    ASSERT_EQ(grid->model()->rowCount(), 1024);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "  0");
    EXPECT_EQ(grid->model()->index(1023, 0).data().toString(), "1023");
    for (int c = 9; c <= 11; ++c) {
        EXPECT_TRUE(grid->isColumnHidden(c)) << c;
        EXPECT_EQ(window.Grid().Cell(c, 1024), "0") << c;
    }
    EXPECT_EQ(grid->horizontalHeader()->height(), 30);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 17);
    EXPECT_EQ(grid->Header()->Upper(3), "wykonaj");
    EXPECT_EQ(grid->Header()->Lower(3), "działanie");
    EXPECT_EQ(grid->currentIndex().column(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);

    // The catalogues of the working folder: 16 operators, then the file's functions.
    const auto& list = window.Catalogues().functions.FunctionsList();
    // The combo box mirrors the catalogue list entry for entry.
    ASSERT_EQ(window.Functions->count(), static_cast<int>(list.size()));
    EXPECT_GT(list.size(), 16u);
    // Index 16 is the first entry after the 16 operators, i.e. the first function from
    // Function.VXf.
    EXPECT_EQ(window.Functions->itemText(16), "ustawienie stanu");
    EXPECT_GT(window.Catalogues().variables.ActiveCount(), 0u);

    // Status bar: a disconnected module on the local port COM1.
    EXPECT_EQ(window.MainStatus->ModuleText(), "; Com1");
    EXPECT_EQ(window.MainStatus->StateText(), "  Moduł odłączony");
    EXPECT_EQ(window.MainStatus->ModuleState(), 2);
    EXPECT_EQ(window.ChannelIndex, 0);

    // Run, clear and the monitor view wait for a module and a channel; connect and read do not.
    for (QAction* waiting : {window.cm_run, window.cm_del, window.cm_view, window.ButView}) {
        EXPECT_FALSE(waiting->isEnabled()) << waiting->objectName().toStdString();
    }
    EXPECT_TRUE(window.cm_connect->isEnabled());
    EXPECT_TRUE(window.ButRx->isEnabled());
    for (QAction* editing : {window.cm_new, window.cm_open, window.cm_save, window.cm_export,
                             window.cm_find, window.cm_agin, window.ButNew, window.ButOpen}) {
        EXPECT_TRUE(editing->isEnabled()) << editing->objectName().toStdString();
    }
    // Replace is both disabled and hidden.
    EXPECT_FALSE(window.cm_repl->isEnabled());
    EXPECT_TRUE(window.cm_close->isEnabled());
    EXPECT_TRUE(window.ButClose->isEnabled());
    EXPECT_TRUE(window.cm_about->isEnabled());
    EXPECT_FALSE(window.cm_repl->isVisible());
    EXPECT_EQ(window.cm_close->shortcut(), QKeySequence("Ctrl+X"));
    EXPECT_TRUE(window.ButCfg->isVisible());
}

// Level 3 and level 1000 are refused with a box; level -1 is refused silently.
TEST_F(MainWindow, RefusesUsersOutsideLevelsZeroToTwo) {
    struct Case {
        int level;
        bool message;
    };
    for (const Case& c : {Case{3, true}, Case{-1, false}, Case{1000, true}}) {
        vx::LogMapp()->Level = c.level;
        std::unique_ptr<TFrmPrg> window;
        const ModalSeen seen =
            WhileAnswering(AcceptBox, [&] { window = std::make_unique<TFrmPrg>(); });
        EXPECT_TRUE(window->Refused()) << c.level;
        EXPECT_EQ(window->Failure(), TFrmPrg::StartFailure::Refused);
        EXPECT_EQ(seen.seen, c.message) << c.level;
        if (c.message) {
            EXPECT_EQ(seen.title, "BRAK UPRAWNIEŃ");
            EXPECT_EQ(seen.text, "Kontynuacja niemożliwa");
        }
        // A refused window builds no program grid.
        EXPECT_EQ(window->Program, nullptr);
    }
}

TEST_F(MainWindow, EndsWithoutUserBlock) {
    // Removing the shared block named by LOG_MAPPING_NAME leaves the window without its user
    // block; that error box is in English.
    ASSERT_TRUE(vx::SharedBlock::Unlink(vx::SharedName(LOG_MAPPING_NAME)));
    std::unique_ptr<TFrmPrg> window;
    const ModalSeen seen = WhileAnswering(AcceptBox, [&] { window = std::make_unique<TFrmPrg>(); });
    EXPECT_EQ(window->Failure(), TFrmPrg::StartFailure::NoUserBlock);
    EXPECT_EQ(seen.title, "Internal error!");
    EXPECT_EQ(seen.text, "No user mapping");
}

TEST_F(MainWindow, AccessLevelsDisableCommands) {
    for (int level : {0, 1, 2}) {
        // Each level gets a window of its own, built after Level is set.
        vx::LogMapp()->Level = level;
        TFrmPrg window;
        window.show();
        Settle();
        const std::string at = "level " + std::to_string(level);
        // Level 1 and above: no configuration.
        EXPECT_EQ(window.ButCfg->isVisible(), level == 0) << at;
        EXPECT_EQ(window.cm_setup->isVisible(), level == 0) << at;
        EXPECT_EQ(window.AccessAllows(window.ButCfg), level == 0) << at;
        EXPECT_EQ(window.ButCfg->isEnabled(), level == 0) << at;
        // Level 2: no new, no save, no function entry.
        std::vector<QObject*> editing = {window.ButNew, window.ButSave, window.cm_new,
                                         window.cm_save, window.Functions};
        editing.insert(editing.end(), window.DgtOperator.begin(), window.DgtOperator.end());
        editing.insert(editing.end(), window.DgtDigit.begin(), window.DgtDigit.end());
        // Five named controls plus the operator and digit buttons; the count catches a button list
        // that changes size unnoticed.
        ASSERT_EQ(editing.size(), 31u);
        for (QObject* control : editing) {
            EXPECT_EQ(window.AccessAllows(control), level < 2)
                << at << " " << control->objectName().toStdString();
        }
        EXPECT_EQ(window.Functions->isEnabled(), level < 2) << at;
        EXPECT_EQ(window.DgtOperator[15]->isEnabled(), level < 2) << at;
        EXPECT_FALSE(window.DgtDigit[1]->isEnabled()) << at; // row 1 has no function
        EXPECT_TRUE(window.AccessAllows(window.ButOpen)) << at;
        EXPECT_TRUE(window.AccessAllows(window.cm_connect)) << at;
        // The command lock leaves closing alone and gives nothing back that access forbids.
        window.TakeCommandLock();
        EXPECT_FALSE(window.cm_about->isEnabled());
        EXPECT_TRUE(window.cm_close->isEnabled());
        window.ReleaseCommandLock();
        EXPECT_TRUE(window.cm_about->isEnabled());
        // Releasing the lock leaves ButCfg hidden where access forbids it.
        EXPECT_EQ(window.ButCfg->isVisible(), level == 0) << at;
    }
}

TEST_F(MainWindow, ResizeKeepsProportionsAndRefusesSmallSizes) {
    TFrmPrg window;
    window.show();
    Settle();
    // Distance from the window's right edge to a control's left edge; controls kept at a fixed
    // distance from the right edge give the same value at any width.
    auto rightGap = [&](QWidget* control) { return window.width() - control->x(); };
    const int functionsGap = rightGap(window.Functions);
    const int addGap = rightGap(window.DgtOperator[15]);
    const int actGap = rightGap(window.Act[4]);
    const int gridRightGap = window.width() - window.Program->geometry().right();

    window.resize(1000, 600);
    Settle();
    ASSERT_EQ(window.size(), QSize(1000, 600));
    EXPECT_EQ(rightGap(window.Functions), functionsGap);
    EXPECT_EQ(rightGap(window.DgtOperator[15]), addGap);
    EXPECT_EQ(rightGap(window.Act[4]), actGap);
    EXPECT_EQ(window.width() - window.Program->geometry().right(), gridRightGap);

    // Columns in the fixed proportions of the width less eight grid lines.
    const int w = window.Program->FormulaWidth(8);
    const std::array<int, 9> expected = vx::ColumnWidths(w);
    // The unit is the width divided by 11.75 and truncated: for w = 940, u = 80, column 3 gets 200
    // and column 8 gets 160.
    const int u = static_cast<int>(w / 11.75);
    EXPECT_EQ(expected[1], u);
    EXPECT_EQ(expected[3], static_cast<int>(2.5 * u));
    EXPECT_EQ(expected[8], 2 * u);
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(window.Program->columnWidth(c), expected[static_cast<size_t>(c)]) << c;
    }
    EXPECT_TRUE(window.Program->isColumnHidden(10));
    // The module field grows with the central widget: at a central width of 1000 it would be 1000
    // - 690 + 265 = 575.
    EXPECT_EQ(window.MainStatus->ModuleWidth(), window.centralWidget()->width() - 690 + 265);

    // Too narrow or too low: refused, the window keeps its size.
    for (QSize small : {QSize(664, 600), QSize(1000, 353), QSize(400, 200)}) {
        window.resize(small);
        Settle();
        EXPECT_EQ(window.size(), QSize(1000, 600)) << small.width() << "x" << small.height();
    }
    // Exactly the minimum is accepted.
    window.resize(665, 354);
    Settle();
    EXPECT_EQ(window.size(), QSize(665, 354));
}

TEST_F(MainWindow, CloseQueryAnsweredNoKeepsWindow) {
    TFrmPrg window;
    window.show();
    Settle();
    const ModalSeen seen = WhileAnswering(AnswerNo, [&] { window.close(); });
    EXPECT_EQ(seen.title, "UWAGA!");
    EXPECT_EQ(seen.text, "Czy na pewno|zakończyć|aplikację|VXprog.Exe");
    Settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.Closing());
    EXPECT_EQ(window.WaitingWindow(), nullptr);
    EXPECT_TRUE(window.Timer->isActive());
    // -1 means Prg_W was never written: placement is stored only when the window really closes.
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_W", -1), -1);
}

TEST_F(MainWindow, CloseWaitsForIdleChannelAndStoresPlacement) {
    TFrmPrg window;
    window.show();
    Settle();
    window.move(30, 40);
    window.resize(700, 400);
    Settle();
    // A module command is under way on the open channel.
    vx::ChannelRecord* channel = window.Channel();
    ASSERT_NE(channel, nullptr);
    // An open channel with Rq set stands for a module command still under way.
    window.ChannelOpen = true;
    channel->Rq = TXRX_RQ_RS;
    // Answering Yes does not close the window at once; it shows the waiting window instead.
    const ModalSeen seen = WhileAnswering(AnswerYes, [&] { window.close(); });
    ASSERT_TRUE(seen.seen);
    Settle();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Closing());
    ASSERT_NE(window.WaitingWindow(), nullptr);
    EXPECT_TRUE(window.WaitingWindow()->isVisible());
    EXPECT_EQ(window.WaitingWindow()->windowTitle(), "OCZEKIWANIE");
    EXPECT_EQ(window.WaitingWindow()->Wiersz1->text(), "na odpowiedź");

    // Idle again: a timer tick closes the window without asking a second time.
    channel->Rq = 0;
    window.ChannelOpen = false;
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(window.WaitingWindow(), nullptr);
    // The timer stops once the window has closed.
    EXPECT_FALSE(window.Timer->isActive());
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_X", -1), 30);
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_Y", -1), 40);
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_W", -1), 700);
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_H", -1), 400);

    // The next window opens where this one was left.
    TFrmPrg next;
    next.show();
    Settle();
    EXPECT_EQ(next.pos(), QPoint(30, 40));
    EXPECT_EQ(next.size(), QSize(700, 400));
}

TEST_F(MainWindow, ClosingMaximisedStoresTheNormalPlacement) {
    TFrmPrg window;
    window.show();
    Settle();
    window.move(30, 40);
    window.resize(700, 400);
    Settle();
    // The placement kept while maximised is the normal one, so the stored keys below must still be
    // 30, 40, 700, 400.
    window.showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized() && window.width() > 700, 10000);
    window.activateWindow();
    // Ctrl+X is cm_close's shortcut, and a key click only reaches it when the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const ModalSeen seen = WhileAnswering(
        AnswerYes, [&] { QTest::keyClick(&window, Qt::Key_X, Qt::ControlModifier); });
    ASSERT_TRUE(seen.seen);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_X", -1), 30);
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_Y", -1), 40);
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_W", -1), 700);
    EXPECT_EQ(GET_INT_KEY("Windows", "Prg_H", -1), 400);
}

TEST_F(MainWindow, StoredPlacementOutOfReachShowsOnTheScreen) {
    struct Case {
        const char* what;
        QRect stored;
        bool usedAsItIs;
    };
    // Each case writes a stored placement and then checks where a new window actually appears.
    const Case cases[] = {
        {"on the screen", QRect(30, 40, 700, 400), true},
        {"far to the right", QRect(5000, 10, 700, 400), false},
        {"far above", QRect(10, -3000, 700, 400), false},
        {"left and below", QRect(-4000, 5000, 700, 400), false},
        {"title bar just off the left edge", QRect(-690, 40, 700, 400), false},
        {"smaller than allowed", QRect(20, 30, 300, 100), false},
    };
    for (const Case& c : cases) {
        SET_INT_KEY("Windows", "Prg_X", c.stored.x());
        SET_INT_KEY("Windows", "Prg_Y", c.stored.y());
        SET_INT_KEY("Windows", "Prg_W", c.stored.width());
        SET_INT_KEY("Windows", "Prg_H", c.stored.height());
        TFrmPrg window;
        window.show();
        Settle();
        const QRect shown = window.frameGeometry();
        const QRect area = window.screen()->availableGeometry();
        // A point 40 px right and 10 px below the frame's top-left, inside the title bar, must lie
        // in the available area, so the window can still be grabbed.
        EXPECT_TRUE(area.contains(shown.topLeft() + QPoint(40, 10)))
            << c.what << ": " << shown.x() << "," << shown.y();
        EXPECT_TRUE(TFrmPrg::CanResize(window.width(), window.height()))
            << c.what << ": " << window.width() << "x" << window.height();
        if (c.usedAsItIs) {
            EXPECT_EQ(QRect(window.pos(), window.size()), c.stored) << c.what;
        }
        // The stored values are kept until the window closes.
        EXPECT_EQ(GET_INT_KEY("Windows", "Prg_X", 0), c.stored.x()) << c.what;
        EXPECT_EQ(GET_INT_KEY("Windows", "Prg_W", 0), c.stored.width()) << c.what;
    }
    // Too small: shown at the smallest size allowed, on its stored place.
    TFrmPrg window;
    window.show();
    Settle();
    EXPECT_EQ(window.size(), QSize(TFrmPrg::kMinWidth, TFrmPrg::kMinHeight));
    EXPECT_EQ(window.pos(), QPoint(20, 30));
}

// Extent of the header text (teal) drawn in one column: first and last pixel column, or
// {-1, -1} when nothing is drawn.
std::pair<int, int> TextExtent(const QImage& image, int left, int width) {
    // Columns are scanned left to right; a pixel counts as teal when green exceeds red by more
    // than 15 and lies within 30 of blue, e.g. (0, 128, 128) counts but grey (128, 128, 128) does
    // not, and the first hit ends the column's scan.
    int first = -1;
    int last = -1;
    for (int x = left; x < left + width; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.green() - pixel.red() > 15 && std::abs(pixel.green() - pixel.blue()) < 30) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// At the smallest size the window allows, with the fonts "Arial" resolves to: every header
// line keeps free pixels on both sides of its column and the status picture lies inside
// the status bar, nothing of it cut.
void ExpectWholeAtSmallestSize(const QString& family) {
    // Earlier substitutions are removed first, so a previous call's family cannot still take
    // precedence.
    QFont::removeSubstitutions("Arial");
    QFont::insertSubstitution("Arial", family);
    TFrmPrg window;
    window.show();
    window.resize(TFrmPrg::kMinWidth, TFrmPrg::kMinHeight);
    Settle();
    ASSERT_EQ(window.size(), QSize(TFrmPrg::kMinWidth, TFrmPrg::kMinHeight));
    vx::TwoLineHeader* header = window.Program->Header();
    // Confirms the substitution took effect before any pixels are measured.
    ASSERT_EQ(QFontInfo(header->SectionFont(1)).family(), family);

    const QImage image = header->grab().toImage();
    // Columns 1 to kColumns - 1 are checked, each against its own section bounds.
    for (int column = 1; column < vx::TwoLineHeader::kColumns; ++column) {
        const int left = header->sectionViewportPosition(column);
        const int width = header->sectionSize(column);
        const auto [first, last] = TextExtent(image, left, width);
        const std::string what =
            (header->Upper(column) + " " + header->Lower(column)).toStdString();
        ASSERT_GE(first, 0) << what;
        // At least two pixel columns between the section's left edge and the first teal column;
        // the next check does the same on the right.
        EXPECT_GE(first - left, 2) << what << " touches the left edge";
        EXPECT_GE(left + width - 1 - last, 2) << what << " touches the right edge";
    }

    const QRect area = window.MainStatus->PictureArea();
    ASSERT_FALSE(area.isEmpty());
    // The picture starts below the bar's first pixel row and ends at least two rows above its
    // last.
    EXPECT_GE(area.top(), 1);
    EXPECT_GE(window.MainStatus->height() - 1 - area.bottom(), 2)
        << "picture bottom " << area.bottom() << " of " << window.MainStatus->height();
    // Nothing drawn reaches the picture's own edges (it would be cut there).
    const QImage picture = vx::StatusBarPicture().toImage();
    // The top-left pixel is taken as the background colour; every border pixel must match it.
    const QRgb ground = picture.pixel(0, 0);
    for (int x = 0; x < picture.width(); ++x) {
        for (int y = 0; y < picture.height(); ++y) {
            if (x == 0 || y == 0 || x == picture.width() - 1 || y == picture.height() - 1) {
                EXPECT_EQ(picture.pixel(x, y), ground) << x << "," << y;
            }
        }
    }
}

TEST_F(MainWindow, WholeTextsAtTheSmallestSizeWithLiberationFonts) {
    ExpectWholeAtSmallestSize("Liberation Sans");
}

TEST_F(MainWindow, WholeTextsAtTheSmallestSizeWithTheDefaultFont) {
    // The substitution target here is the family the system's general font resolves to.
    ExpectWholeAtSmallestSize(
        QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family());
}

TEST_F(MainWindow, LanguageFileAbsentKeepsPolishTexts) {
    TFrmPrg window;
    window.show();
    Settle();
    EXPECT_EQ(window.windowTitle(), "VX edytor programu");
    EXPECT_EQ(window.cm_file->title(), "&Plik");
    EXPECT_EQ(window.cm_device->title(), "&Moduł");
    EXPECT_EQ(window.cm_writeb->text(), "&Zapisz z blokadą");
    EXPECT_EQ(window.ButTx_b->toolTip(), "Zapis z blokadą odczytu");
    EXPECT_EQ(window.Program->Header()->Upper(7), "gdy");
    EXPECT_EQ(window.Program->Header()->Lower(7), "błąd");
    // Only the 16 operators are listed, because no catalogues were copied for this case.
    EXPECT_EQ(window.Functions->count(), 16);
    EXPECT_EQ(window.Functions->itemText(15), "dodawanie Y do X");
    EXPECT_EQ(window.Catalogues().words.always, "Zawsze");
    EXPECT_EQ(window.FileFilter(),
              "Pliki tekstowe (*.txt);;Definicje zmiennych (*.VXv);;Definicje funkcji "
              "(*.VXf);;Programy sterujące (*.VXp);;Wszystkie pliki (*.*)");
    EXPECT_EQ(window.Text("ERR15"), "Niepoprawne hasło");
}

TEST_F(MainWindow, LanguageFilePresentTranslatesWindow) {
    // The delivered file with the second language (English) chosen.
    std::string file = vx::test::ReadFileBytes(vx::test::SourceDir() / "data" / "VXprog.VXl");
    const size_t section = file.find("[Language]");
    ASSERT_NE(section, std::string::npos);
    // The line goes right after the [Language] header line and selects the second set.
    file.insert(file.find('\n', section) + 1, "Set=2\r\n");
    vx::test::WriteFileBytes(languages_.path() / "VXprog.VXl", file);

    TFrmPrg window;
    window.show();
    Settle();
    EXPECT_EQ(window.windowTitle(), "VX program editor");
    EXPECT_EQ(window.cm_file->title(), "&File");
    EXPECT_EQ(window.cm_close->text(), "E&xit");
    EXPECT_EQ(window.cm_copy->text(), "&Copy");
    EXPECT_EQ(window.ButNew->toolTip(), "Erase the program");
    EXPECT_EQ(window.Program->Header()->Upper(3), "execute");
    EXPECT_EQ(window.Program->Header()->Lower(6), "result");
    EXPECT_EQ(window.Functions->itemText(0), "logical AND of X and Y");
    EXPECT_EQ(window.Catalogues().functions.Entry(15).name, "add Y to X");
    EXPECT_EQ(window.Catalogues().words.always, "Always");
    EXPECT_EQ(window.MainStatus->StateText(), "  Module disconnected");
    EXPECT_EQ(window.Text("ERRFE"), "Time limit exceeded");
    // With the file present, the window font is Arial at 8 points.
    EXPECT_EQ(window.font().family(), "Arial");
    EXPECT_EQ(window.font().pointSize(), 8);
}

TEST_F(MainWindow, CellsShowModifierPicturesOfBooleanOperands) {
    TFrmPrg window;
    vx::ProgramGrid& grid = window.Grid();
    const QAbstractItemModel* model = window.Program->model();
    // Grid rows are 1-based, so grid row 1 maps to model row 0; -1 means no picture.
    auto picture = [&](int column, int row) {
        return model->index(row - 1, column)
            .data(vx::ProgramTableModel::ModifierPictureRole)
            .toInt();
    };
    for (int c : {vx::ColCondition, vx::ColParam1, vx::ColParam2}) {
        // Modifier 3 is set on condition, X and Y; which of them show a picture depends on the
        // function in the row.
        grid.SetModifier(c, 1, 3);
    }
    // No function: no pictures.
    EXPECT_EQ(picture(vx::ColCondition, 1), -1);
    struct Case {
        const char* function;
        int condition;
        int x;
        int y;
    };
    const Case cases[] = {
        {"iloczyn logiczny X i Y", 3, 3, 3}, // bool X, bool Y
        {"  NEGOWANIE x ", 3, 3, -1},        // names compared loosely; no Y
        {"dodawanie Y do X", 3, -1, -1},     // word parameters
        {"no such function", -1, -1, -1},
    };
    // The result column never shows a picture, whatever the function.
    for (const Case& c : cases) {
        grid.SetCell(vx::ColFunction, 1, c.function);
        EXPECT_EQ(picture(vx::ColCondition, 1), c.condition) << c.function;
        EXPECT_EQ(picture(vx::ColParam1, 1), c.x) << c.function;
        EXPECT_EQ(picture(vx::ColParam2, 1), c.y) << c.function;
        EXPECT_EQ(picture(vx::ColResult, 1), -1) << c.function;
    }
    // A new modifier shows at once.
    grid.SetCell(vx::ColFunction, 1, "iloczyn logiczny X i Y");
    // Changing a modifier shows up in the model's data at once, without any other update.
    grid.SetModifier(vx::ColCondition, 1, 0);
    EXPECT_EQ(picture(vx::ColCondition, 1), 0);
}

TEST_F(MainWindow, TraceSwitchControlsTraceLines) {
    const char* plain[] = {"VXprog", "x.VXp"};
    const char* traced[] = {"VXprog", "/T", "/t"};
    // Either "/T" or "/t" in the arguments turns tracing on.
    EXPECT_FALSE(vx::HasTraceSwitch(2, plain));
    EXPECT_TRUE(vx::HasTraceSwitch(3, traced));

    TFrmPrg window;
    // Logged before SetTrace(true), so this line must not reach the log.
    window.TraceLog("silent trace line");
    window.SetTrace(true);
    window.TraceLog("loud trace line");
    const std::string log = LogText();
    EXPECT_EQ(log.find("silent trace line"), std::string::npos);
    EXPECT_NE(log.find("loud trace line"), std::string::npos);
}

} // namespace
