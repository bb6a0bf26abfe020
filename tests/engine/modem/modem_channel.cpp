/*
 * Wraps a real channel window for a test, with settings in its own temporary home. The constructor
 * fixes the locale and points the language folder and log files into that home. It then writes the
 * settings the setup asks for, with modemsim's pseudo-terminal as the device. Open creates the
 * window on the shared record. Tests post requests through Request and read the record, the
 * monitor's widgets, the log files and modemsim's transcript. The destructor closes the window
 * before the record, modemsim and the home are destroyed.
 */
#include "tests/engine/modem/modem_channel.h"

#include "common/services/log.h"
#include "common/services/settings.h"
#include "engine/channel/txrx_monitor.h"
#include "engine/channel/txrx_wnd.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <sstream>

namespace vx::test {

ModemChannel::ModemChannel(const ModemSetup& setup) : index_(setup.index) {
    // The C locale keeps locale-dependent behaviour the same on every machine.
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    // No language file: the texts stay the Polish defaults.
    setenv("VX_LANG_DIR", home_.path().c_str(), 1);
    INIT_KEY();
    const std::string home = home_.path().string();
    SetLogFiles(home + "/Log.Txt", home + "/Error.Txt", home + "/RxData.Txt");
    // Channel 0 keeps its port number under RS_Com and other channels under ModemCom; both get 3,
    // the number of the ComDevice3 key that SetDevice writes.
    SET_INT_KEY("Settings", setup.index == 0 ? "RS_Com" : "ModemCom", 3);
    if (setup.withSim) {
        sim_ = std::make_unique<ModemSim>(home, setup.simArgs);
        SetDevice(sim_->SlavePath());
    }
    if (!setup.pin.empty()) {
        // Codes such as the PIN are stored encoded with the pass phrase; StoredPin in the tests
        // reads them back the same way.
        SET_CODE_KEY("Settings", "PINcode2", setup.pin.c_str(), kStorePassPhrase);
    }
    if (!setup.script.empty()) {
        const std::string script = home + "/init.txt";
        // The script text goes into a file in the home, and only that file's path is stored.
        WriteFileBytes(script, setup.script);
        SET_KEY("Folders", "InitName", script.c_str());
    }
    if (!setup.apn.empty()) {
        SET_CODE_KEY("Settings", "APNname", setup.apn.c_str(), kStorePassPhrase);
    }
    if (!setup.commandAtd.empty()) {
        SET_CODE_KEY("Settings", "CommandATD", setup.commandAtd.c_str(), kStorePassPhrase);
    }
    if (!setup.smsCentre.empty()) {
        SET_CODE_KEY("Settings", "SMScenter2", setup.smsCentre.c_str(), kStorePassPhrase);
    }
    record_ = std::make_unique<_F_TxRx_mapping>();
}

ModemChannel::~ModemChannel() {
    Close();
}

void ModemChannel::SetDevice(const std::string& path) {
    SET_KEY("Settings", "ComDevice3", path.c_str());
}

bool ModemChannel::WaitFor(const std::function<bool()>& done, int limitMs) {
    return QTest::qWaitFor(done, limitMs);
}

bool ModemChannel::Open() {
    window_ = CreateChannelWindow(0, index_, record_.get());
    // False covers both a window that could not be created and one whose port failed.
    return window_ != nullptr && !window_->PortFailed();
}

void ModemChannel::Close() {
    // Once window_ is reset, Close does nothing, so the destructor's call after a test's own Close
    // is harmless.
    if (window_) {
        window_->SetClosing();
        window_->CloseChannel();
        window_.reset();
    }
}

TTxRxFrm& ModemChannel::Window() {
    return static_cast<TTxRxFrm&>(*window_);
}

bool ModemChannel::Shows(const QString& text) {
    // Every label under the monitor is checked before falling back to the record's StatusText.
    for (const QLabel* label : Window().Monitor()->findChildren<QLabel*>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return QString::fromUtf8(record_->StatusText) == text;
}

std::vector<std::string> ModemChannel::MonitorLines() {
    std::vector<std::string> lines;
    QListWidget* list = Window().Monitor()->Archiwum;
    for (int i = 0; i < list->count(); ++i) {
        lines.push_back(list->item(i)->text().toStdString());
    }
    return lines;
}

std::string ModemChannel::LogFile() const {
    return ReadFileBytes(home_.path() / "Log.Txt");
}
std::string ModemChannel::ErrorFile() const {
    return ReadFileBytes(home_.path() / "Error.Txt");
}

int ModemChannel::Received(const std::string& command) const {
    std::istringstream lines(sim_->Transcript());
    std::string line;
    int count = 0;
    // The marker must end the line, so counting "AT" does not also count a line ending in " <
    // AT+CSQ".
    const std::string marker = " < " + command;
    while (std::getline(lines, line)) {
        if (line.size() >= marker.size() &&
            line.compare(line.size() - marker.size(), marker.size(), marker) == 0) {
            ++count;
        }
    }
    return count;
}

void ModemChannel::Request(uint16_t rq) {
    // Rq is stored before the event is set, so the woken window thread already sees the request.
    std::atomic_ref<uint16_t>(record_->Rq).store(rq);
    Window().DoneEvent().Set();
}

} // namespace vx::test
