/*
 * Edits the modem, APN and serial port settings in a dialog. The constructor lays out one grid row
 * per setting, pushing each label into labels_ in the order of kLabelKeys. Showing the dialog
 * moves it to its stored place, loads every field from the settings store and applies the language
 * texts. The two port spin boxes refill their device choosers whenever their value changes. OK
 * writes every field back, the seven coded text fields through SET_CODE_KEY with kStorePassPhrase,
 * and every close stores the dialog position.
 */
#include "editor/operations/pcfg.h"

#include "common/services/settings.h"
#include "editor/operations/selection.h"
#include "editor/operations/serial_devices.h"
#include "editor/window/dialog_setup.h"
#include "editor/window/file_filter.h"
#include "editor/window/lang_tables.h"
#include "editor/window/text_convert.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <cstdio>

namespace {

// Defaults handed to LangSection for section VXprog_cfg.
constexpr auto kCfgTexts = std::to_array<vx::LangDefault>({
    {"CAPTIN", "VX konfiguracja edytora programu"},
    {"FIND_C", "Znajdź"},
    {"OK____", "OK"},
    {"CANCEL", "Anuluj"},
    {"INI_FI", "Plik inicjacji modemu"},
    {"APN_NM", "Nazwa APN"},
    {"PPP_US", "Użytkownik APN"},
    {"PPP_PS", "Hasło APN"},
    {"GPRS_C", "Łączenie z GPRS"},
    {"APN_C", "IP rutera"},
    {"UDP_C", "Połączenie Internetowe"},
    {"PING_I", "Ping"},
    {"PIN__C", "Kod PIN"},
    {"MODEM_", "Port modemu"},
    {"RS_232", "Port RS-232"},
});

// Label keys in the order of the form's rows.
constexpr std::array<const char*, 11> kLabelKeys = {"INI_FI", "APN_NM", "PPP_US", "PPP_PS",
                                                    "GPRS_C", "APN_C",  "UDP_C",  "PING_I",
                                                    "PIN__C", "MODEM_", "RS_232"};

// Coded values are shown whole (up to the edit limit) so that OK never cuts a stored value.
constexpr unsigned kShownBytes = 32 * 4 + 1;

// One settings key per port number: port 3 gives "ComDevice3".
std::string DeviceKey(int port) {
    return "ComDevice" + std::to_string(port);
}

std::string ToStd(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace

TFrmPCfg::TFrmPCfg(QWidget* owner) : QDialog(owner) {
    setObjectName("FrmPCfg");
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Adds a label and field on the current row and advances it; a limit of 0 leaves the length
    // unlimited, and masked fields hide their input.
    const auto line = [&](QLineEdit*& field, const char* name, int limit, bool masked) {
        auto* label = new QLabel(this);
        labels_.push_back(label);
        field = new QLineEdit(this);
        field->setObjectName(name);
        if (limit > 0) {
            field->setMaxLength(limit);
        }
        if (masked) {
            field->setEchoMode(QLineEdit::Password);
        }
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    line(InitFile, "InitFile", 0, false);
    FindButton = new QPushButton(this);
    FindButton->setObjectName("FindButton");
    // The find button sits in column 2 of row 0, beside the init file field.
    grid->addWidget(FindButton, 0, 2);
    line(APNname, "APNname", 32, false);
    line(UserPPP, "UserPPP", 32, false);
    line(PasswordPPP, "PasswordPPP", 32, true);
    line(CommandATD, "CommandATD", 16, false);
    line(ServerAPN, "ServerAPN", 16, false);
    // This null entry at index 6 keeps labels_ aligned with kLabelKeys; SetLanguage sends the
    // UDP_C text to the checkbox instead.
    labels_.push_back(nullptr);
    SocketUDP = new QCheckBox(this);
    SocketUDP->setObjectName("SocketUDP");
    grid->addWidget(SocketUDP, row++, 1);
    line(PingIP, "PingIP", 15, false);
    line(PINcode, "PINcode", 8, true);
    const auto port = [&](QSpinBox*& spin, QComboBox*& chooser, const char* name,
                          const char* device) {
        auto* label = new QLabel(this);
        labels_.push_back(label);
        spin = new QSpinBox(this);
        spin->setObjectName(name);
        spin->setRange(0, 8);
        chooser = new QComboBox(this);
        chooser->setObjectName(device);
        grid->addWidget(label, row, 0);
        grid->addWidget(spin, row, 1);
        grid->addWidget(chooser, row, 2);
        // Changing a port number refills its own device chooser.
        connect(spin, &QSpinBox::valueChanged, this,
                [this, chooser](int value) { FillDevices(chooser, value); });
        ++row;
    };
    port(ModemPort, ModemDevice, "ModemPort", "ModemDevice");
    port(RS_Port, RS_Device, "RS_Port", "RS_Device");
    OkButton = new QPushButton(this);
    OkButton->setObjectName("OkButton");
    OkButton->setDefault(true);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName("CancelButton");
    grid->addWidget(OkButton, row, 1);
    grid->addWidget(CancelButton, row, 2);
    connect(FindButton, &QPushButton::clicked, this, &TFrmPCfg::FindButtonClick);
    connect(OkButton, &QPushButton::clicked, this, &TFrmPCfg::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The file chooser is a stored callable, and FindButtonClick goes through it.
    chooseFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QString(), QString(),
            vx::DialogFilter("Pliki tekstowe|*.txt|Wszystkie pliki|*.*"));
    };
}

TFrmPCfg::~TFrmPCfg() = default;

// Settings are loaded before the texts are applied, and both happen before the base class shows
// the dialog.
void TFrmPCfg::showEvent(QShowEvent* event) {
    vx::MoveToStoredPlace(*this, "Cfg_X", "Cfg_Y");
    ReadSettings();
    SetLanguage();
    QDialog::showEvent(event);
}

void TFrmPCfg::ReadSettings() {
    InitFile->setText(vx::ToQString(vx::ReadTextSetting("Folders", "InitName", 256)));
    const std::pair<QLineEdit*, const char*> coded[] = {
        {APNname, "APNname"},       {UserPPP, "UserPPP"},     {PasswordPPP, "PasswordPPP"},
        {CommandATD, "CommandATD"}, {ServerAPN, "ServerAPN"}, {PingIP, "PingIP"},
        {PINcode, "PINcode"},
    };
    for (const auto& [field, name] : coded) {
        field->setText(vx::ToQString(vx::ReadCodedSetting("Settings", name, kShownBytes)));
    }
    SocketUDP->setChecked(GET_INT_KEY("Settings", "SocketUDP", 0) == 1);
    // A missing port key gives 1. setValue fires valueChanged only when the value changes, so the
    // explicit fills below make sure both choosers are filled.
    ModemPort->setValue(GET_INT_KEY("Settings", "ModemCom", 1));
    RS_Port->setValue(GET_INT_KEY("Settings", "RS_Com", 1));
    FillDevices(ModemDevice, ModemPort->value());
    FillDevices(RS_Device, RS_Port->value());
}

void TFrmPCfg::SetLanguage() {
    vx::LangSection texts("VXprog_cfg", kCfgTexts);
    TLangFont font;
    texts.Load(vx::kEditorLanguageFile, &font);
    vx::ApplyLangFont(*this, font);
    setWindowTitle(vx::ToQString(texts.Text("CAPTIN")));
    FindButton->setText(vx::ToQString(texts.Text("FIND_C")));
    OkButton->setText(vx::ToQString(texts.Text("OK____")));
    CancelButton->setText(vx::ToQString(texts.Text("CANCEL")));
    // Index i of labels_ matches kLabelKeys[i]; the null entry sends its text to the checkbox.
    for (size_t i = 0; i < kLabelKeys.size(); ++i) {
        const QString text = vx::ToQString(texts.Text(kLabelKeys[i]));
        if (labels_[i] != nullptr) {
            labels_[i]->setText(text);
        } else {
            SocketUDP->setText(text);
        }
    }
}

void TFrmPCfg::FillDevices(QComboBox* chooser, int port) {
    chooser->clear();
    char standard[32];
    // The listed name is one below the port number: port 1 shows /dev/ttyS0, and port 0 shows
    // /dev/ttyS0 as well.
    std::snprintf(standard, sizeof standard, "/dev/ttyS%d", port > 0 ? port - 1 : 0);
    // The standard entry carries empty data, so choosing it stores an empty device.
    chooser->addItem(QString("(%1)").arg(standard), QString());
    const std::string stored = vx::ReadTextSetting("Settings", DeviceKey(port).c_str(), 256);
    // An empty stored device counts as found, so no extra entry is added for it.
    bool found = stored.empty();
    for (const vx::SerialDevice& device : vx::ListSerialDevices()) {
        const QString path = vx::ToQString(device.path);
        chooser->addItem(
            device.description.empty() ? path : path + "  " + vx::ToQString(device.description),
            path);
        found = found || device.path == stored;
    }
    if (!found) {
        // A device stored before and not present now stays choosable.
        chooser->addItem(vx::ToQString(stored), vx::ToQString(stored));
    }
    // findData returns -1 when nothing matches, and max turns that into the standard entry.
    chooser->setCurrentIndex(std::max(0, chooser->findData(vx::ToQString(stored))));
}

void TFrmPCfg::StoreDevice(const QComboBox* chooser, int port) {
    // The stored value is the chosen item's data, not its shown text.
    SET_KEY("Settings", DeviceKey(port).c_str(), ToStd(chooser->currentData().toString()).c_str());
}

void TFrmPCfg::FindButtonClick() {
    const QString file = chooseFile();
    if (!file.isEmpty()) {
        InitFile->setText(file);
    }
}

void TFrmPCfg::OkButtonClick() {
    SET_KEY("Folders", "InitName", ToStd(InitFile->text()).c_str());
    const std::pair<QLineEdit*, const char*> coded[] = {
        {APNname, "APNname"},       {UserPPP, "UserPPP"},     {PasswordPPP, "PasswordPPP"},
        {CommandATD, "CommandATD"}, {ServerAPN, "ServerAPN"},
    };
    for (const auto& [field, name] : coded) {
        SET_CODE_KEY("Settings", name, ToStd(field->text()).c_str(), vx::kStorePassPhrase);
    }
    SET_INT_KEY("Settings", "SocketUDP", SocketUDP->isChecked() ? 1 : 0);
    SET_CODE_KEY("Settings", "PingIP", ToStd(PingIP->text()).c_str(), vx::kStorePassPhrase);
    SET_CODE_KEY("Settings", "PINcode", ToStd(PINcode->text()).c_str(), vx::kStorePassPhrase);
    SET_INT_KEY("Settings", "ModemCom", ModemPort->value());
    SET_INT_KEY("Settings", "RS_Com", RS_Port->value());
    // Internet is 1 only when the UDP checkbox is ticked and the router IP field is empty.
    SET_INT_KEY("Settings", "Internet",
                SocketUDP->isChecked() && ServerAPN->text().isEmpty() ? 1 : 0);
    StoreDevice(ModemDevice, ModemPort->value());
    StoreDevice(RS_Device, RS_Port->value());
    accept();
}

// accept and reject both end here, so the position is stored on OK and on cancel alike.
void TFrmPCfg::done(int result) {
    vx::StorePlace(*this, "Cfg_X", "Cfg_Y");
    QDialog::done(result);
}
