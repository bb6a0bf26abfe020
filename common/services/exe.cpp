/*
 * Runs the TExec thread. Execute first looks for a window with the wanted title and only watches
 * its program when the window is found; otherwise it starts the program through ChildProcess,
 * looks for its window up to ten times and waits while the program runs. On a stop request it asks
 * the window to close, and ShutdownProcess then escalates to SIGTERM and SIGKILL. Each wait sets
 * Alive for the owner's watchdog, and each ProcessRunning call refreshes ExitCode.
 */
#include "common/services/exe.h"

#include "common/platform/utf8.h"
#include "common/services/exe_process.h"
#include "common/services/exe_windows.h"
#include "common/services/log.h"

#include <csignal>

namespace {

// Field sizes of the launcher: paths of 256 and a title of 64 characters with the zero.
constexpr std::size_t kPathChars = 255;
constexpr std::size_t kTitleChars = 63;
// Each wait step lasts 220 ms, so ten looks for a window take about 2.2 s.
constexpr uint32_t kStepMs = 220;
constexpr int kWindowLooks = 10;
constexpr int kCloseWaitMs = 550;
// 50 steps of 220 ms give the program about 11 s to end on its own before SIGTERM.
constexpr int kGraceSteps = 50;
// After SIGTERM the program gets this long before SIGKILL.
constexpr int kTermWaitMs = 2000;
constexpr int kKillWaitMs = 5000;

// A null pointer becomes an empty string.
std::string Text(const char* text) {
    return text != nullptr ? text : std::string();
}

} // namespace

TExec::TExec(bool createSuspended, QWidget* owner, const char* appPath, const char* workDir,
             const char* windowTitle)
    : owner_(owner), appPath_(Text(appPath)), workDir_(Text(workDir)),
      windowTitle_(vx::Utf8Cut(Text(windowTitle), kTitleChars)),
      process_(std::make_unique<vx::ChildProcess>()), windows_(std::make_unique<vx::TopWindows>()) {
    // With createSuspended false, Resume is called from the constructor, so all members are set
    // before it runs.
    if (!createSuspended) {
        Resume();
    }
}

TExec::~TExec() {
    Stop();
}

void TExec::FindWindowA() {
    uint32_t window = 0;
    int32_t pid = 0;
    switch (windows_->Find(windowTitle_, window, pid)) {
    case vx::TopWindows::Search::Found:
        Window = window;
        ProcessId = pid;
        break;
    case vx::TopWindows::Search::NotFound:
        break;
    case vx::TopWindows::Search::NoDisplay:
        // The missing display is logged once for each object; later searches stay silent.
        if (!noDisplayLogged_) {
            noDisplayLogged_ = true;
            Log(0, "TExec: brak ekranu X11, okna programów nie są wyszukiwane");
        }
        break;
    case vx::TopWindows::Search::Failed:
        Log(0, "Błąd EnumWindows()");
        break;
    }
}

bool TExec::Pause(uint32_t ms) {
    Alive = 1;
    // Alive is set before the wait; the result is true when a stop request ended the wait early.
    return TerminateEvent().Wait(ms);
}

bool TExec::ProcessRunning() {
    const bool running = process_->Running();
    // ExitCode is 259 while the program runs and otherwise the code ChildProcess collected.
    ExitCode = running ? kStillActive : process_->ExitCode();
    return running;
}

void TExec::Start() {
    std::string error;
    // A path or folder longer than 255 characters gets the same "Brak pliku" error as a start that
    // failed.
    const bool tooLong =
        vx::Utf8Length(appPath_) > kPathChars || vx::Utf8Length(workDir_) > kPathChars;
    if (tooLong || !process_->Start(appPath_, workDir_, error)) {
        const std::string place = "Brak pliku " + appPath_;
        Error(place.c_str(), "", "", "");
        started_ = false;
        return;
    }
    started_ = true;
}

void TExec::Execute() {
    Window = 0;
    ProcessId = 0;
    Alive = 1;
    FindWindowA();
    // A window found before anything is started means the program is only watched.
    if (Window != 0) {
        Attached = 1;
    }
    const bool attached = Attached != 0;
    if (!appPath_.empty() && !attached) {
        Start();
    }
    if (attached || started_) {
        // This loop only runs for a started program and ends at the first window found, a stop
        // request or ten looks.
        for (int look = 0; !attached && !Terminated() && Window == 0 && look < kWindowLooks;
             ++look) {
            Alive = 1;
            FindWindowA();
            if (Window == 0) {
                Pause(kStepMs);
            }
        }
        // Window is not searched again here, so only a stop request ends this wait.
        while (attached && !Terminated() && Window != 0) {
            Pause(kStepMs);
        }
        ExitCode = kStillActive;
        while (!attached && !Terminated() && started_ && ProcessRunning()) {
            Pause(kStepMs);
        }
        // The program still runs here only after a stop request. A known window is asked to close
        // and given 550 ms before ShutdownProcess.
        if (!attached && started_ && ProcessRunning()) {
            if (Window != 0 && windows_->RequestClose(Window)) {
                process_->WaitEnd(kCloseWaitMs);
            }
            ShutdownProcess();
        }
    }
}

void TExec::ShutdownProcess() {
    // Up to 50 waits of 220 ms, each setting Alive.
    for (int step = 0; step < kGraceSteps && ProcessRunning(); ++step) {
        Alive = 1;
        process_->WaitEnd(static_cast<int>(kStepMs));
    }
    if (!ProcessRunning()) {
        return;
    }
    std::string error;
    if (!process_->Signal(SIGTERM, error)) {
        Log(0, error.c_str());
    }
    // SIGKILL is sent only when SIGTERM has not ended the program within 2 s.
    if (!process_->WaitEnd(kTermWaitMs) && !process_->Signal(SIGKILL, error)) {
        Log(0, error.c_str());
    }
    process_->WaitEnd(kKillWaitMs);
    // The final call stores the exit code in ExitCode.
    ProcessRunning();
}
