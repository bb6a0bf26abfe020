// Draws the transmission monitor of a modem channel and of a cable channel, each talking to a
// peer on a pseudo-terminal, into PNG files: monitor_shot MODEM.png CABLE.png
// (the README's pictures; run it under xvfb-run with LC_ALL=C for the Polish texts).

#include "common/services/settings.h"
#include "engine/channel/txrx_wnd.h"
#include "tests/common/comm/pty_pair.h"
#include "tests/support/shared_home.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the event loop for the whole time given, whatever happens in between.
void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Sends each command and lets the peer answer it.
void Talk(vx::TTxRxFrm& channel, vx::test::PtyPair& peer,
          const std::vector<std::pair<std::string, std::string>>& dialogue) {
    // Each command goes through Tx. The peer waits up to 2 s to read it, sends the answer, and the
    // channel then gets 400 ms to process and show it.
    for (const auto& [command, answer] : dialogue) {
        channel.Tx().Write(command.data(), static_cast<uint16_t>(command.size()));
        peer.Receive(command.size(), 2000);
        peer.Send(answer);
        Pump(400);
    }
}

} // namespace

// Exits with 2 on a wrong argument count, and with 1 when either port fails or either picture
// cannot be saved.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: monitor_shot MODEM.png CABLE.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    vx::test::SharedHome home;
    // The shipped texts, from a copy: choosing a language writes into the file.
    vx::test::TempDir languageDir;
    std::filesystem::copy_file(vx::test::SourceDir() / "data" / "VXdll.VXl",
                               languageDir.path() / "VXdll.VXl");
    setenv("VX_LANG_DIR", languageDir.path().c_str(), 1);
    INIT_KEY();
    vx::test::PtyPair modemLine;
    vx::test::PtyPair cableLine;
    SET_INT_KEY("Settings", "ModemCom", 2);
    SET_KEY("Settings", "ComDevice2", modemLine.path().c_str());
    SET_INT_KEY("Settings", "RS_Com", 1);
    SET_KEY("Settings", "ComDevice1", cableLine.path().c_str());

    auto modemRecord = std::make_unique<_F_TxRx_mapping>();
    auto cableRecord = std::make_unique<_F_TxRx_mapping>();
    modemRecord->Visible = 1;
    cableRecord->Visible = 1;
    // Channel index 1 is opened as the modem channel and index 0 as the cable channel, matching
    // the ModemCom and RS_Com settings above.
    vx::TTxRxFrm modem(0, 1, modemRecord.get());
    vx::TTxRxFrm cable(0, 0, cableRecord.get());
    if (modem.PortFailed() || cable.PortFailed()) {
        return 1;
    }
    Pump(1000);

    Talk(modem, modemLine,
         {{"ATE0\r", "ATE0\r\r\nOK\r\n"},
          {"AT+CPIN?\r", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"},
          {"AT+CPIN=5827\r", "\r\nOK\r\n"},
          {"AT+CSQ\r", "\r\n+CSQ: 17,0\r\n\r\nOK\r\n"},
          {"AT+CREG?\r", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"},
          {"AT+CGDCONT=1,\"IP\",\"internet\"\r", "\r\nOK\r\n"}});
    // The signal bar and the panels are set directly so that the picture shows them.
    modem.Modem().GsmBar = 17;
    modem.Display(vx::DSP_PANEL0, "W sieci GSM");
    modem.Display(vx::DSP_PANEL1, "Sprawdzanie sygnału");

    const std::string request("\x7C\x27\x01\x00\x03\x71\x01\x0E\x9D\xD8", 10);
    const std::string reply("\x7C\x27\x01\x00\x05\x06\x00\x01\x5E\x0B\x00\x4A\x3C", 13);
    const std::string start("\x7C\x27\x00\x00\x09\x42\x63\x83\x62\x63\x81\x50\xCF\x63\x8A\x0B", 16);
    Talk(cable, cableLine, {{start, reply}, {request, reply}, {request, reply}});
    cable.Display(vx::DSP_PANEL1, "Wysłanie danych");
    Pump(1000);

    // The && means the cable picture is not written if saving the modem picture fails.
    const bool saved = modem.Monitor()->grab().save(QString::fromLocal8Bit(argv[1])) &&
                       cable.Monitor()->grab().save(QString::fromLocal8Bit(argv[2]));
    // Both channels are marked as closing before they are destroyed at the end of main.
    modem.SetClosing();
    cable.SetClosing();
    return saved ? 0 : 1;
}
