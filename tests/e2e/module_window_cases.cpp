// The editor window's module commands driven through its menus and tool buttons as a user
// does, against vxsim through the real engine. Each case runs in its own process (the
// engine attaches to VX_HOME when it is loaded), started by module_window_e2e_test, which
// sets VX_HOME, the language folder and VX_E2E_CHANNEL (0 pseudo-terminal, 1 UDP socket).
#include "common/dialogs/choice.h"
#include "common/dialogs/info.h"
#include "common/platform/ini_file.h"
#include "common/services/settings.h"
#include "editor/model/program_file.h"
#include "editor/operations/module_commands.h"
#include "editor/operations/pdel.h"
#include "editor/window/grid_editing.h"
#include "editor/window/grid_undo.h"
#include "editor/window/pmain.h"
#include "engine/attach.h"
#include "tests/e2e/sim_process.h"
#include "tests/support/temp_home.h"

#include "tests/support/modal_gate.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

#include <QTimer>
#include <QToolBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

namespace {

namespace fs = std::filesystem;
using vx::test::SimControl;
using vx::test::SimProcess;

struct ModalSeen {
    bool seen = false;
    QString title;
    QString text;
};

// Runs `body`; every modal window that appears meanwhile is recorded (the last one) and
// handed to `answer`, which must close it.
ModalSeen WhileAnswering(const std::function<void(QWidget*)>& answer,
                         const std::function<void()>& body) {
    // Holds the last modal seen. Its text is filled only for the three dialog types checked below
    // and stays empty for others.
    ModalSeen seen;
    const vx::test::ModalGate gate;
    QTimer poll;
    poll.setInterval(10);
    // Every 10 ms the active modal is handled, but only when it is visible and the gate reports
    // ready. Choice and info dialogs join their four lines with '|', so "Odczyt
    // programu|został|zakończony|" ends with an empty fourth line.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !gate.Ready() || !modal->isVisible()) {
            return;
        }
        seen.seen = true;
        seen.title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.text = box->text();
        } else if (auto* choice = qobject_cast<TChoice*>(modal)) {
            seen.text = QStringList({choice->Wiersz1->text(), choice->Wiersz2->text(),
                                     choice->Wiersz3->text(), choice->Wiersz4->text()})
                            .join('|');
        } else if (auto* info = qobject_cast<TInfo*>(modal)) {
            seen.text = QStringList({info->Wiersz1->text(), info->Wiersz2->text(),
                                     info->Wiersz3->text(), info->Wiersz4->text()})
                            .join('|');
        }
        // `answer` must close the modal. A modal still open on the next tick is recorded and
        // answered again.
        answer(modal);
    });
    poll.start();
    // The poll fires only while `body` processes events, through a menu click, a wait or a modal's
    // own loop. A modal that opens after `body` returns is not seen.
    body();
    poll.stop();
    return seen;
}

void Accept(QWidget* modal) {
    if (auto* choice = qobject_cast<TChoice*>(modal)) {
        choice->YesBtn->click();
    } else {
        // Every modal that is not a choice dialog is treated as a `QDialog` and accepted.
        static_cast<QDialog*>(modal)->accept();
    }
}

void AnswerNo(QWidget* modal) {
    qobject_cast<TChoice*>(modal)->NoBtn->click();
}

// Waits (handling events) until the condition holds; false after the limit.
bool WaitFor(const std::function<bool()>& condition, int limitMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

std::string RandomLoopback() {
    // The generator is seeded once per process. Each of the last three parts lies in 1..254, so an
    // address never ends in 0 or 255.
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> part(1, 254);
    return "127." + std::to_string(part(random)) + "." + std::to_string(part(random)) + "." +
           std::to_string(part(random));
}

class ModuleWindow : public ::testing::Test {
protected:
    // Settings, the bind address and the language file are all written before the window is built.
    // The language case shows that the window reads what was prepared beforehand.
    void SetUp() override {
        ASSERT_NE(std::getenv("VX_HOME"), nullptr) << "run through module_window_e2e_test";
        previous_ = fs::current_path();
        fs::current_path(work_.path());
        for (const char* name : {"Function.VXf", "Var.VXv"}) {
            fs::copy_file(vx::test::SourceDir() / "data" / "demo" / name, work_.path() / name);
        }
        const char* channel = std::getenv("VX_E2E_CHANNEL");
        // An unset channel or "0" selects the pseudo-terminal; any other value selects UDP on port
        // 7110 at the random module address.
        rs_ = channel == nullptr || std::string(channel) == "0";
        const std::string module = RandomLoopback();
        std::vector<std::string> args = {"--password", "tajne", "--control",
                                         (work_.path() / "ctl").string()};
        if (rs_) {
            args.insert(args.end(), {"--no-udp", "--link", (work_.path() / "tty").string()});
        } else {
            args.insert(args.end(), {"--no-pty", "--udp", module + ":7110"});
        }
        sim_ = std::make_unique<SimProcess>(args);
        ASSERT_TRUE(sim_->Started()) << sim_->Output();
        SET_INT_KEY("Settings", "LocalRS", rs_ ? 1 : 0);
        SET_INT_KEY("Settings", "RS_Com", 1);
        SET_KEY("Settings", "ComDevice1", (work_.path() / "tty").c_str());
        SET_INT_KEY("Settings", "SocketUDP", rs_ ? 0 : 1);
        SET_INT_KEY("Settings", "Internet", 1);
        SET_CODE_KEY("Settings", "SelName", "Symulator", vx::kStorePassPhrase);
        SET_CODE_KEY("Settings", "SelIP", module.c_str(), vx::kStorePassPhrase);
        SET_CODE_KEY("Settings", "SelPass", "tajne", vx::kStorePassPhrase);
        std::string bind;
        // The editor's bind address is drawn again until it differs from the module's address.
        do {
            bind = RandomLoopback();
        } while (bind == module);
        setenv("VX_UDP_BIND", bind.c_str(), 1);
        // Only this case rewrites "Set" in the copied language file, which is the one the run's
        // VX_LANG_DIR names.
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) ==
            "QuestionInTheChosenLanguage") {
            const fs::path languageFile = fs::path(std::getenv("VX_LANG_DIR")) / "VXprog.VXl";
            ASSERT_TRUE(vx::IniFile(languageFile).WriteString("Language", "Set", "2"));
        }
        window_ = std::make_unique<TFrmPrg>();
        // The case stops here if the window refused to start.
        ASSERT_FALSE(window_->Refused());
        window_->show();
        QTest::qWait(50);
    }

    void TearDown() override {
        // An open channel is closed through the engine directly, with the flag cleared first. The
        // window is destroyed before the working directory is restored.
        if (window_ && window_->ChannelOpen) {
            window_->ChannelOpen = false;
            CloseTxRx(window_->Handle(), window_->ChannelIndex);
        }
        window_.reset();
        fs::current_path(previous_);
    }

    TFrmPrg& W() { return *window_; }
    std::string Ctl(const std::string& command) {
        return SimControl(work_.path() / "ctl", command);
    }

    // Opens a menu of the menu bar with a click and clicks one of its items.
    void Menu(QMenu* menu, QAction* item) {
        // Clicks the centre of the menu's title in the bar and waits up to 2 s for it to open. A
        // disabled item fails the case by its object name, instead of a click that would do
        // nothing.
        QMenuBar* bar = W().menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }, 2000));
        ASSERT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    void Button(QAction* button) {
        QTest::mouseClick(W().ToolBar->widgetForAction(button), Qt::LeftButton);
    }

    void Connect() {
        Menu(W().cm_device, W().cm_connect);
        ASSERT_TRUE(W().ChannelOpen);
        // Once connected, the connect item shows the caption for disconnecting, taken from the
        // language text CM_CN0.
        EXPECT_EQ(W().cm_connect->text(), QString::fromStdString(W().Text("CM_CN0")));
        // The first status reply turns the lamp from grey to red (stopped).
        ASSERT_TRUE(WaitFor([&] { return W().ModuleState == 0; }));
    }

    void LoadDemoProgram() {
        vx::OpenProgramFile(vx::test::SourceDir() / "data" / "demo" / "sterowanie.VXp", W().Grid(),
                            W().Labels(), W().Catalogues());
        W().Editing().GridReplaced();
    }

    std::vector<std::string> Functions() {
        std::vector<std::string> names;
        // Only the first eight rows of the Function column are compared.
        for (int row = 1; row <= 8; ++row) {
            names.push_back(W().Grid().Cell(vx::ColFunction, row));
        }
        return names;
    }

    bool rs_ = true;
    vx::test::TempDir work_;
    fs::path previous_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<TFrmPrg> window_;
};

TEST_F(ModuleWindow, ReadIsRefusedWhileNotConnected) {
    // With no connection, the read is refused with a warning, and `Accept` closes it.
    const ModalSeen seen = WhileAnswering(Accept, [&] { Menu(W().cm_device, W().cm_read); });
    EXPECT_EQ(seen.title, "UWAGA!");
    EXPECT_EQ(seen.text, "Moduł telemetryczny|nie jest|połaczony|z kompterem");
}

// Write, then read back into an empty editor; the read is one undo step, and a second read
// over the unsaved result asks first.
TEST_F(ModuleWindow, WriteAndReadThroughTheMenus) {
    Connect();
    LoadDemoProgram();
    const std::vector<std::string> written = Functions();
    ModalSeen seen = WhileAnswering(Accept, [&] { Menu(W().cm_device, W().cm_write); });
    EXPECT_EQ(seen.text, "Zapis programu|został|zakończony|");
    // The simulator's state must report six rows after the demo program is written.
    EXPECT_NE(Ctl("show").find("rows=6"), std::string::npos) << Ctl("show");

    // Any question the new file raises is answered yes, which leaves the grid empty.
    WhileAnswering(Accept, [&] { Menu(W().cm_file, W().cm_new); });
    ASSERT_TRUE(W().Grid().Cell(vx::ColFunction, 1).empty());
    seen = WhileAnswering(Accept, [&] { Button(W().ButRx); });
    EXPECT_EQ(seen.text, "Odczyt programu|został|zakończony|");
    EXPECT_EQ(Functions(), written);
    EXPECT_FALSE(W().CommandLocked());
    EXPECT_FALSE(W().ExchangeBusy);

    // A second read over the unsaved result asks first. Answering No leaves the grid as it was.
    seen = WhileAnswering(AnswerNo, [&] { Button(W().ButRx); });
    EXPECT_EQ(seen.title, "UWAGA!");
    EXPECT_EQ(Functions(), written);

    // A single undo empties the grid and a redo brings it back, so the whole read is one undo
    // step.
    W().Undo().Stack()->undo();
    EXPECT_TRUE(W().Grid().Cell(vx::ColFunction, 1).empty());
    W().Undo().Stack()->redo();
    EXPECT_EQ(Functions(), written);
}

// The question before a read speaks the language the language file chooses.
TEST_F(ModuleWindow, QuestionInTheChosenLanguage) {
    Connect();
    LoadDemoProgram();
    {
        // The scope records a one-row edit, so the undo stack is no longer clean and the read must
        // ask first.
        vx::GridUndo::RowScope edit(W().Undo(), "edit", 1, 1);
        W().Grid().SetCell(vx::ColComment, 1, "zmiana");
    }
    ASSERT_FALSE(W().Undo().Stack()->isClean());
    const ModalSeen seen = WhileAnswering(AnswerNo, [&] { Button(W().ButRx); });
    EXPECT_EQ(seen.title, "WARNING!");
    // Only the first of the four joined lines is compared.
    EXPECT_EQ(seen.text.split('|').value(0), "The program in the editor");
}

TEST_F(ModuleWindow, LockedWriteRefusesTheReadWithItsText) {
    Connect();
    LoadDemoProgram();
    WhileAnswering(Accept, [&] { Menu(W().cm_device, W().cm_writeb); });
    EXPECT_NE(Ctl("show").find("read_lock=1"), std::string::npos);
    // Clearing the undo stack removes the unsaved state, so the only modal the read can show is
    // its refusal.
    W().Undo().Stack()->clear();
    const ModalSeen seen = WhileAnswering(Accept, [&] { Menu(W().cm_device, W().cm_read); });
    EXPECT_EQ(seen.title, "UWAGA!");
    EXPECT_EQ(seen.text, "Program zabezpieczony przed odczytem");
}

// The lamp goes grey -> red -> green -> grey as the module is heard, runs and falls silent;
// the run command flips its caption and waits for the next status.
TEST_F(ModuleWindow, LampAndRunCommand) {
    // The lamp starts at 2 (grey). Connecting makes it 0 (red), running makes it 1 (green), and
    // silence brings it back to 2.
    std::vector<int> lamp = {W().ModuleState};
    Connect();
    lamp.push_back(W().ModuleState);
    EXPECT_EQ(W().cm_run->text(), "&Uruchom");
    Menu(W().cm_device, W().cm_run);
    EXPECT_EQ(W().cm_run->text(), "&Zatrzymaj");
    // After the click, the caption has flipped, and the item stays disabled until a status reply
    // arrives.
    EXPECT_FALSE(W().cm_run->isEnabled());
    EXPECT_NE(Ctl("show").find("running=1"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return W().ModuleState == 1; }));
    lamp.push_back(W().ModuleState);
    EXPECT_TRUE(W().cm_run->isEnabled());
    // From here on, the module falls silent and the lamp must return to 2 within 50 s, with the
    // run and clear items disabled.
    Ctl("drop-every 1");
    if (!rs_) {
        // Channel 1 asks only after a command: the selection gives the poll its budget.
        W().StatusBudget = 2;
    }
    ASSERT_TRUE(WaitFor([&] { return W().ModuleState == 2; }, 50000));
    lamp.push_back(W().ModuleState);
    EXPECT_EQ(lamp, (std::vector<int>{2, 0, 1, 2}));
    EXPECT_FALSE(W().cm_run->isEnabled());
    EXPECT_FALSE(W().cm_del->isEnabled());
}

TEST_F(ModuleWindow, ClearThroughTheSpacesDialog) {
    // Presets three memory spaces in the simulator. Only two checkboxes of the dialog are ticked,
    // so afterwards the registers value must be gone while the outputs value remains.
    Ctl("set registers=1234");
    Ctl("set m_flags=00FF");
    Ctl("set outputs=0003");
    Connect();
    const ModalSeen seen = WhileAnswering(
        [](QWidget* modal) {
            auto* dialog = qobject_cast<TFrmPdel*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->Bit2->setChecked(true);
            dialog->Bit6->setChecked(true);
            dialog->OkButton->click();
        },
        [&] { Menu(W().cm_device, W().cm_del); });
    EXPECT_EQ(seen.title, "Kasowanie przestrzeni");
    const std::string spaces = Ctl("spaces");
    EXPECT_EQ(spaces.find("1234"), std::string::npos) << spaces;
    EXPECT_NE(spaces.find("0003"), std::string::npos) << spaces;
}

} // namespace
