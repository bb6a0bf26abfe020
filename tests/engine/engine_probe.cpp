// A process that has the engine attached and runs its entry points on command: one command
// per line on stdin, one answer line on stdout. The engine tests start it with their own
// VX_HOME, so that the attach at load time never touches a real settings folder.

#include "common/framing/gprs.h"
#include "common/platform/message_window.h"
#include "common/platform/notifier.h"
#include "common/services/settings.h"
#include "engine/attach.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Window {
    std::unique_ptr<QObject> object;
    vx::WindowHandle handle;
};
std::vector<Window> gWindows;
std::string gNotices;

vx::WindowHandle Owner(const std::string& token) {
    if (token == "-") {
        return 0;
    }
    const size_t index = std::stoul(token);
    return index < gWindows.size() ? gWindows[index].handle : 0;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

template <typename Done> bool PumpUntil(Done done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

std::string Run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "win") {
        auto object = std::make_unique<QObject>();
        const vx::WindowHandle handle = vx::RegisterWindow(object.get());
        gWindows.push_back({std::move(object), handle});
        return Hex(handle);
    }
    if (command == "create" || command == "close") {
        std::string owner;
        int index = 0;
        in >> owner >> index;
        gNotices.clear();
        const bool result =
            command == "create" ? CreateTxRx(Owner(owner), index) : CloseTxRx(Owner(owner), index);
        return std::to_string(result) + gNotices;
    }
    if (command == "timeout") {
        double factor = 0;
        int index = 0;
        in >> factor >> index;
        TimeoutMul(factor, index);
        return "ok";
    }
    if (command == "table") {
        int index = 0;
        in >> index;
        _F_TxRx_mapping* record = vx::TxRxMapp(index);
        TOrv_GPRS* table = record == nullptr ? nullptr : vx::ChannelExchangeTable(record->Form);
        if (table == nullptr) {
            return "none";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%g", table->TimeoutMultiplier.load());
        return text;
    }
    if (command == "show") {
        int visible = 0;
        int index = 0;
        in >> visible >> index;
        ShowTxRx(static_cast<uint8_t>(visible), index);
        return "ok";
    }
    if (command == "visible") {
        int index = 0;
        in >> index;
        return std::to_string(VisibleTxRx(index));
    }
    if (command == "iswindow") {
        std::string handle;
        in >> handle;
        return std::to_string(vx::IsWindow(std::stoul(handle, nullptr, 16)));
    }
    if (command == "waitgone") {
        // Runs the event loop (channel timers) until the window is gone.
        std::string text;
        in >> text;
        const vx::WindowHandle handle = std::stoul(text, nullptr, 16);
        return std::to_string(PumpUntil([&] { return !vx::IsWindow(handle); }, 10000));
    }
    if (command == "events") {
        // This process's view of the channel's events: done set?, modem set?
        int index = 0;
        in >> index;
        vx::EventBase* done = vx::ChannelDoneEvent(index);
        vx::EventBase* modem = vx::ChannelModemEvent(index);
        if (done == nullptr || modem == nullptr) {
            return "none";
        }
        return std::to_string(done->IsSet()) + " " + std::to_string(modem->IsSet());
    }
    if (command == "setdone") {
        int index = 0;
        in >> index;
        vx::ChannelDoneEvent(index)->Set();
        return "ok";
    }
    if (command == "fork") {
        // A forked child is not attached: its entry calls fail and its normal exit (which
        // runs the library's detach) must leave the parent's attachment alone.
        const pid_t child = fork();
        if (child == 0) {
            const bool created = CreateTxRx(0, 2);
            std::exit(created ? 3 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return "unknown " + command;
}

} // namespace

int main(int argc, char** argv) {
    // A channel is a window: the probe is a headless widget application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The probe's channels run without serial ports.
    SET_INT_KEY("Settings", "RS_Com", 0);
    SET_INT_KEY("Settings", "ModemCom", 0);
    vx::SetNotifier([](const std::string& caption, const std::string& text, vx::NotifyIcon) {
        gNotices += " " + caption + "|" + text;
    });
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("ready %d %d\n", static_cast<int>(getpid()), vx::EngineAttached() ? 1 : 0);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[512];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        pending.append(buffer, static_cast<size_t>(count));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "exit") {
                QCoreApplication::exit(0);
                return;
            }
            std::printf("%s\n", Run(line).c_str());
        }
    });
    const int result = app.exec();
    gWindows.clear();
    return result;
}
