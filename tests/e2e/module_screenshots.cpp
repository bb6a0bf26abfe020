// Renders the editor during a read and a write against vxsim (channel 0, 9600 baud) into
// PNG files of a folder: the progress window of each, and the engine's transmission monitor
// during the read. The engine attaches to VX_HOME when it is loaded, so the program
// restarts itself once with a settings folder of its own.
//   module_screenshots FOLDER
#include "common/dialogs/info.h"
#include "common/services/settings.h"
#include "editor/operations/module_commands.h"
#include "editor/window/pmain.h"
#include "engine/attach.h"
#include "tests/e2e/sim_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Grabs the progress window (and the monitor) once rows have started to move.
void GrabDuring(vx::ModuleCommands& commands, const QString& progressFile,
                const QString& monitorFile) {
    // The timer is parented to the commands object, so it is deleted with it. It polls every 50
    // ms, and it is started before the read or write call, so it can only fire while that call is
    // processing events; the pictures are therefore taken while the operation is running.
    auto* timer = new QTimer(&commands);
    timer->setInterval(50);
    // The file names are captured by copy because this function returns before the timer fires.
    // `commands` is captured by reference and lives on in main.
    QObject::connect(timer, &QTimer::timeout, [=, &commands] {
        // Any info window that turns modal before the grab is accepted, so it does not hold up the
        // command. This check comes before the progress test, so such a window is answered on
        // every tick until the grab is done.
        if (auto* info = qobject_cast<TInfo*>(QApplication::activeModalWidget())) {
            info->accept();
            return;
        }
        TInfo* progress = commands.Progress();
        // The grab waits until the fourth progress line reads at least 20, so the picture shows
        // rows already moving. Without a progress window it keeps waiting, and text that is not a
        // number also keeps it waiting because `toInt` gives 0 for it.
        if (progress == nullptr || progress->Wiersz4->text().toInt() < 20) {
            return;
        }
        progress->grab().save(progressFile);
        if (!monitorFile.isEmpty()) {
            // The monitor is found by elimination among the visible top-level windows: anything
            // that is neither the editor window nor an info window. Every match is saved to the
            // same file, so if there are several, the last one wins.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                // The engine's monitor: the one other window on the screen.
                if (widget->isVisible() && widget->isWindow() &&
                    qobject_cast<TFrmPrg*>(widget) == nullptr &&
                    qobject_cast<TInfo*>(widget) == nullptr) {
                    widget->grab().save(monitorFile);
                }
            }
        }
        // Stopping after the first grab keeps later ticks from overwriting the pictures with a
        // later stage of the transfer.
        timer->stop();
    });
    timer->start();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: module_screenshots FOLDER\n", stderr);
        return 2;
    }
    // The parent builds a temporary VX_HOME and a copy of the language files, marks the child
    // through the environment and runs its own executable again. The folder is made absolute
    // because the child later changes its working directory. The temporary folders exist until the
    // child's exit code is returned.
    if (std::getenv("VX_SCREENSHOT_CHILD") == nullptr) {
        vx::test::TempDir home;
        vx::test::TempDir languages;
        for (const char* file : {"VXprog.VXl", "VXdll.VXl"}) {
            fs::copy_file(vx::test::SourceDir() / "data" / file, languages.path() / file);
        }
        setenv("VX_HOME", home.path().c_str(), 1);
        setenv("VX_LANG_DIR", languages.path().c_str(), 1);
        setenv("VX_SCREENSHOT_CHILD", "1", 1);
        // The last argument 0 keeps an offscreen or other platform already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const vx::test::ToolResult run = vx::test::RunTool(
            fs::read_symlink("/proc/self/exe").string(), {fs::absolute(argv[1]).string()});
        std::fputs(run.err.c_str(), stderr);
        return run.exitCode;
    }
    QApplication application(argc, argv);
    const fs::path folder = argv[1];
    vx::test::TempDir work;
    std::string program;
    char line[128];
    // Writes 64 program rows that differ only in their first field, the row number in hex; for
    // example, r = 10 gives "0x000a". Each line is about 75 characters with CRLF, so it fits in
    // the 128-byte buffer.
    for (int r = 1; r <= 64; ++r) {
        std::snprintf(line, sizeof line,
                      "0x%04x 0x000A 0x00000001 0x05000001 0x00000000 0x05000101 0x08000012\r\n",
                      r);
        program += line;
    }
    vx::test::WriteFileBytes(work.path() / "module.VXp", program);
    for (const char* name : {"Function.VXf", "Var.VXv"}) {
        fs::copy_file(vx::test::SourceDir() / "data" / "demo" / name, work.path() / name);
    }
    // The module file and the two catalogue files sit in the working folder. The simulator serves
    // that same module file.
    fs::current_path(work.path());
    vx::test::SimProcess sim({"--no-udp", "--link", (work.path() / "tty").string(), "--password",
                              "tajne", "--baud", "9600", "--program",
                              (work.path() / "module.VXp").string()});
    if (!sim.Started()) {
        std::fputs("vxsim did not start\n", stderr);
        return 1;
    }
    // Points the editor at the simulator's link file over the local serial channel, with the same
    // password that was given to the simulator.
    SET_INT_KEY("Settings", "LocalRS", 1);
    SET_INT_KEY("Settings", "RS_Com", 1);
    SET_KEY("Settings", "ComDevice1", (work.path() / "tty").c_str());
    SET_CODE_KEY("Settings", "SelName", "Symulator", vx::kStorePassPhrase);
    SET_CODE_KEY("Settings", "SelPass", "tajne", vx::kStorePassPhrase);
    TFrmPrg window;
    window.show();
    auto* commands = window.findChild<vx::ModuleCommands*>("ModuleCommands");
    commands->cm_connectClick();
    ShowTxRx(1, 0);
    // Runs the event loop for 1.5 s so the connection and the monitor can come up before the read
    // starts.
    QEventLoop settle;
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();

    GrabDuring(*commands, QString::fromStdString((folder / "module-read-progress.png").string()),
               QString::fromStdString((folder / "module-read-monitor.png").string()));
    commands->cm_readClick();
    // The write is armed only after the read call has returned. An empty monitor name means only
    // its progress window is grabbed.
    GrabDuring(*commands, QString::fromStdString((folder / "module-write-progress.png").string()),
               QString());
    commands->cm_writeClick(false);
    window.grab().save(QString::fromStdString((folder / "module-window.png").string()));
    commands->cm_connectClick();
    return 0;
}
