#pragma once

#include "common/platform/worker_thread.h"
#include "common/vx0_export.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace vx {
class ChildProcess;
class TopWindows;
} // namespace vx

// Runs an external program for its owner and watches it. When a top-level window with the
// given title already exists, the program that shows it is only watched (attached) until
// the owner stops the thread; otherwise the program is started, its window is looked for,
// and on a stop request while it still runs it is asked to close, given a grace period and
// finally terminated. The owner resumes the thread, may poll Finished() and Alive, and
// stops it with Terminate() followed by a wait for Finished().
class VX0_API TExec : public vx::WorkerThread {
public:
    static constexpr uint32_t kStillActive = 259;

    // A null or empty window title means: never look for a window.
    TExec(bool createSuspended, QWidget* owner, const char* appPath, const char* workDir,
          const char* windowTitle);
    ~TExec() override;

    // Looks for the top-level window whose title is exactly the wanted one (the last match
    // wins) and remembers it and its process id.
    void FindWindowA();
    // Waits up to the grace period for the started program to end, then terminates it.
    void ShutdownProcess();

    QWidget* Owner() const { return owner_; }
    // The program's exit code; 259 while it runs.
    std::atomic<uint32_t> ExitCode{0};
    // Set on every wait step, for an owner's watchdog.
    std::atomic<uint8_t> Alive{0};
    // The window existed before anything was started.
    std::atomic<uint8_t> Attached{0};
    // The program's window when found (an X11 window id) and the process showing it.
    std::atomic<uint32_t> Window{0};
    std::atomic<int32_t> ProcessId{0};

protected:
    void Execute() override;

private:
    // Sets alive and waits up to `ms` for a stop request; true when one came.
    bool Pause(uint32_t ms);
    bool ProcessRunning();
    void Start();

    QWidget* owner_;
    std::string appPath_;
    std::string workDir_;
    std::string windowTitle_;
    std::unique_ptr<vx::ChildProcess> process_;
    std::unique_ptr<vx::TopWindows> windows_;
    bool started_ = false;
    bool noDisplayLogged_ = false;
};
