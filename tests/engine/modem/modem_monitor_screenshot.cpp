// Opens a GSM channel against modemsim (SIM with a PIN), lets it log on and saves the
// monitor window as an image: modem_monitor_screenshot FILE.png
#include "engine/channel/txrx_monitor.h"
#include "engine/channel/txrx_wnd.h"
#include "tests/engine/modem/modem_channel.h"

#include <QApplication>
#include <QPixmap>
#include <atomic>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: modem_monitor_screenshot FILE.png\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const std::string file = argv[1];
    vx::test::ModemChannel channel({.simArgs = {"--sim", "pin", "--pin", "4321"},
                                    .pin = "4321",
                                    .script = "AT+CREG=1\r\nAT+CMEE=1\r\nAT+CLIP=1\r\n"});
    if (!channel.Open()) {
        std::fprintf(stderr, "the channel did not open\n");
        return 1;
    }
    std::atomic_ref<uint8_t>(channel.Record().Visible).store(1);
    if (!vx::test::ModemChannel::WaitFor(
            [&] { return std::atomic_ref<uint8_t>(channel.Record().LoggedOn).load() == 1; },
            60000)) {
        std::fprintf(stderr, "no log-on\n");
        return 1;
    }
    // One more tick drains the last lines into the list.
    vx::test::ModemChannel::WaitFor([] { return false; }, 1000);
    QWidget* monitor = channel.Window().Monitor();
    monitor->resize(560, 460);
    return monitor->grab().save(QString::fromStdString(file)) ? 0 : 1;
}
