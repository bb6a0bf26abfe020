// The selection, settings and memory space dialogs against a settings store of their own.
#include "common/platform/registry_store.h"
#include "common/services/settings.h"
#include "editor/operations/pcfg.h"
#include "editor/operations/pdel.h"
#include "editor/operations/psel.h"
#include "editor/operations/selection.h"
#include "tests/support/temp_home.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Runs a modal dialog and lets `act` work on it once it is shown.
template <typename Dialog> int RunDialog(Dialog& dialog, const std::function<void(Dialog&)>& act) {
    // A zero-delay single shot fires only once exec's event loop runs, so act sees the shown
    // dialog. act must press OK or Cancel, otherwise exec never returns.
    QTimer::singleShot(0, &dialog, [&] { act(dialog); });
    return dialog.exec();
}

// Reads the value as stored under the settings key, without decoding, so tests can see whether
// text was stored coded.
std::string RawValue(const char* name) {
    RegValue value;
    RegistryStore().GetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarvelon\\VXconfig\\Settings", name,
                             value);
    return value.data;
}

class Dialogs : public ::testing::Test {
protected:
    // VX_LANG_DIR is set to the fresh languages folder before INIT_KEY and before any dialog is
    // built.
    void SetUp() override {
        setenv("VX_LANG_DIR", languages.path().c_str(), 1);
        INIT_KEY();
        // One description with type, name, IP and coded password goes into a projects folder. Its
        // path is stored as ProjectDir, with a size that counts the terminating zero, so the
        // selection dialog lists this module.
        const fs::path projects = work.path() / "p";
        fs::create_directories(projects);
        WriteFileBytes(projects / "a.VXc",
                       "<VX_PROGRAM>1</VX_PROGRAM><VX_TYP>VX1</VX_TYP><MOD_NAME>Pierwszy</MOD_NAME>"
                       "<VX_IP>10.0.0.1</VX_IP><CONF_PSW>dGFqbmU=</CONF_PSW>");
        SET_ANY_KEY(HKEY_CURRENT_USER, "Software\\Tarvelon\\VXM\\Folders", "ProjectDir",
                    projects.c_str(), uint32_t(projects.string().size() + 1), REG_SZ);
    }

    TempHome home;
    TempDir work;
    TempDir languages;
};

TEST_F(Dialogs, SelectionStoresTheChosenModuleCoded) {
    TFrmPSel dialog;
    // Checks run once the dialog is shown; the test then picks row 1, clears the local box and
    // presses OK, so exec must return Accepted.
    ASSERT_EQ(RunDialog<TFrmPSel>(dialog,
                                  [](TFrmPSel& d) {
                                      // No stored name: the first empty row is selected.
                                      EXPECT_EQ(d.Moduly->currentRow(), 2);
                                      EXPECT_EQ(d.Moduly->item(1, 2)->text(), "Pierwszy");
                                      EXPECT_EQ(d.Moduly->item(1, 0)->text(), "  1");
                                      EXPECT_EQ(d.windowTitle(), "VX selekcja modułu");
                                      EXPECT_TRUE(d.Local->isChecked());
                                      d.Moduly->setCurrentCell(1, 2);
                                      d.Local->setChecked(false);
                                      d.OkButton->click();
                                  }),
              QDialog::Accepted);
    // The stored choice carries the description's IP and decoded password, and localRs follows the
    // cleared box.
    const ModuleSelection stored = ReadSelection();
    EXPECT_EQ(stored.name, "Pierwszy");
    EXPECT_EQ(stored.ip, "10.0.0.1");
    EXPECT_EQ(stored.password, "tajne");
    EXPECT_FALSE(stored.localRs);
    // Coded: the password is not in the store as text.
    EXPECT_EQ(RawValue("SelPass").find("tajne"), std::string::npos);

    // The next time the stored module is selected; Cancel stores nothing.
    TFrmPSel again;
    // The second dialog opens on the stored row with the box still cleared. Cancel keeps the
    // stored name even though row 5 was selected.
    RunDialog<TFrmPSel>(again, [](TFrmPSel& d) {
        EXPECT_EQ(d.Moduly->currentRow(), 1);
        EXPECT_FALSE(d.Local->isChecked());
        d.Moduly->setCurrentCell(5, 2);
        d.CancelButton->click();
    });
    EXPECT_EQ(ReadSelection().name, "Pierwszy");

    // OK on an empty row stores an empty choice.
    TFrmPSel empty;
    // OK on row 7, which holds no module, clears both the stored name and the password.
    RunDialog<TFrmPSel>(empty, [](TFrmPSel& d) {
        d.Moduly->setCurrentCell(7, 2);
        d.OkButton->click();
    });
    EXPECT_EQ(ReadSelection().name, "");
    EXPECT_EQ(ReadSelection().password, "");
}

// Texts stored at their limits read back whole: a password of 32 characters and a name of
// Polish letters that needs more bytes than characters.
TEST_F(Dialogs, SelectionReadsBackWholeAtItsLimits) {
    // "Łódź " plus 120 times "ąę" is 245 characters but 488 bytes in UTF-8.
    ModuleSelection chosen;
    chosen.name = "Łódź ";
    for (int i = 0; i < 120; ++i) {
        chosen.name += "ąę";
    }
    chosen.ip = "192.168.100.200";
    chosen.password = "abcdefghijklmnopqrstuvwxyz012345";
    ASSERT_EQ(chosen.password.size(), 32u);
    chosen.localRs = false;
    // Stored and read back without any dialog.
    StoreSelection(chosen);
    const ModuleSelection stored = ReadSelection();
    EXPECT_EQ(stored.name, chosen.name);
    EXPECT_EQ(stored.ip, chosen.ip);
    EXPECT_EQ(stored.password, chosen.password);
}

TEST_F(Dialogs, SettingsStoreEveryFieldByItsRule) {
    // The APN is stored coded in advance as 26 characters, longer than the engine's 17.
    SET_CODE_KEY("Settings", "APNname", "internet.example.long.name", kStorePassPhrase);
    TFrmPCfg dialog;
    // chooseFile is replaced, so FindButton yields a fixed path without opening a file dialog.
    dialog.chooseFile = [] { return QString("/tmp/start.txt"); };
    RunDialog<TFrmPCfg>(dialog, [](TFrmPCfg& d) {
        // A stored value longer than the engine's 17 bytes is shown whole, so OK keeps it.
        EXPECT_EQ(d.APNname->text(), "internet.example.long.name");
        EXPECT_EQ(d.APNname->maxLength(), 32);
        EXPECT_EQ(d.PINcode->maxLength(), 8);
        EXPECT_EQ(d.PingIP->maxLength(), 15);
        EXPECT_EQ(d.PasswordPPP->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.ModemPort->value(), 1);
        EXPECT_EQ(d.RS_Port->maximum(), 8);
        d.FindButton->click();
        d.UserPPP->setText("jan");
        d.PINcode->setText("1234");
        d.SocketUDP->setChecked(true);
        d.RS_Port->setValue(3);
        d.OkButton->click();
    });
    // Each coded setting is read back with a size limit; the APN uses 64 because its value is 26
    // characters long.
    char text[64];
    GET_KEY("Folders", "InitName", "", text, sizeof text);
    EXPECT_STREQ(text, "/tmp/start.txt");
    EXPECT_EQ(ReadCodedSetting("Settings", "APNname", 64), "internet.example.long.name");
    EXPECT_EQ(ReadCodedSetting("Settings", "UserPPP", 17), "jan");
    // The raw stored PIN does not contain the text, yet the coded read returns it.
    EXPECT_EQ(RawValue("PINcode").find("1234"), std::string::npos);
    EXPECT_EQ(ReadCodedSetting("Settings", "PINcode", 256), "1234");
    // Internet is 1 here because no server address was entered; the router case below shows an
    // address turning it to 0.
    EXPECT_EQ(GET_INT_KEY("Settings", "SocketUDP", 9), 1);
    EXPECT_EQ(GET_INT_KEY("Settings", "Internet", 9), 1);
    EXPECT_EQ(GET_INT_KEY("Settings", "RS_Com", 9), 3);
    // The chooser's standard entry stores no device for the port.
    GET_KEY("Settings", "ComDevice3", "none", text, sizeof text);
    EXPECT_STREQ(text, "");

    // A router address: Internet 0. Cancel afterwards changes nothing.
    TFrmPCfg router;
    // The second dialog opens with the stored UDP choice.
    RunDialog<TFrmPCfg>(router, [](TFrmPCfg& d) {
        EXPECT_TRUE(d.SocketUDP->isChecked());
        d.ServerAPN->setText("10.0.0.254");
        d.OkButton->click();
    });
    EXPECT_EQ(GET_INT_KEY("Settings", "Internet", 9), 0);
    TFrmPCfg cancelled;
    // Cancel after changing both fields leaves SocketUDP at 1 and the server address stored.
    RunDialog<TFrmPCfg>(cancelled, [](TFrmPCfg& d) {
        d.SocketUDP->setChecked(false);
        d.ServerAPN->clear();
        d.CancelButton->click();
    });
    EXPECT_EQ(GET_INT_KEY("Settings", "SocketUDP", 9), 1);
    EXPECT_EQ(ReadCodedSetting("Settings", "ServerAPN", 256), "10.0.0.254");
}

TEST_F(Dialogs, DeviceChooserWritesTheDeviceOfItsPort) {
    // A device stored for the port stays choosable even when it is not present now.
    SET_KEY("Settings", "ComDevice2", "/dev/serial/by-id/usb-gone");
    // ModemCom 2 makes the modem chooser use ComDevice2. Entry 0 is the standard device for that
    // port, shown in parentheses.
    SET_INT_KEY("Settings", "ModemCom", 2);
    TFrmPCfg dialog;
    RunDialog<TFrmPCfg>(dialog, [](TFrmPCfg& d) {
        EXPECT_EQ(d.ModemDevice->currentData().toString(), "/dev/serial/by-id/usb-gone");
        EXPECT_EQ(d.ModemDevice->itemText(0), "(/dev/ttyS1)");
        d.ModemDevice->setCurrentIndex(0);
        // Picks /dev/ttyS0 if it is listed, else entry 0, so the test does not depend on that
        // device being present.
        d.RS_Device->setCurrentIndex(
            d.RS_Device->findData("/dev/ttyS0") >= 0 ? d.RS_Device->findData("/dev/ttyS0") : 0);
        d.OkButton->click();
    });
    // Choosing the standard entry rewrites ComDevice2 as empty.
    char text[64];
    GET_KEY("Settings", "ComDevice2", "none", text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(Dialogs, SpacesMaskFromTheBoxes) {
    struct Case {
        bool bit0, bit2, bit5, bit6;
        uint8_t mask;
    };
    // Bits 0, 2, 5 and 6 give 0x01, 0x04, 0x20 and 0x40. Bits 2 and 6 give 0x44; all four give
    // 0x65.
    for (const Case& c : {Case{false, false, false, false, 0}, Case{false, true, false, true, 0x44},
                          Case{true, true, true, true, 0x65}}) {
        TFrmPdel dialog;
        RunDialog<TFrmPdel>(dialog, [&](TFrmPdel& d) {
            EXPECT_EQ(d.windowTitle(), "Kasowanie przestrzeni");
            EXPECT_EQ(d.Bit5->text(), "Flagi \"S\"");
            d.Bit0->setChecked(c.bit0);
            d.Bit2->setChecked(c.bit2);
            d.Bit5->setChecked(c.bit5);
            d.Bit6->setChecked(c.bit6);
            d.OkButton->click();
        });
        EXPECT_EQ(dialog.Mask(), c.mask);
    }
    // Cancel returns Rejected but still stores the dialog's x position; the -1 default shows Del_X
    // was written.
    TFrmPdel cancelled;
    EXPECT_EQ(RunDialog<TFrmPdel>(cancelled, [](TFrmPdel& d) { d.CancelButton->click(); }),
              QDialog::Rejected);
    EXPECT_EQ(GET_INT_KEY("Windows", "Del_X", -1), cancelled.x());
}

} // namespace
} // namespace vx::test
