#pragma once

#include "common/vx0_export.h"

#include <atomic>
#include <cstdint>
#include <thread>

#include "common/platform/event.h"

namespace vx {

// A worker thread that starts suspended: Resume() starts Execute() on a new thread,
// Terminate() only sets the request (Execute polls Terminated() or waits on
// TerminateEvent()), and the finished byte is set as the very last step of the thread.
// A derived class calls Stop() in its own destructor so that Execute() never runs on a
// half-destroyed object; the base destructor stops the thread too, so none is left running.
class VX0_API WorkerThread {
public:
    WorkerThread() = default;
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; later calls do nothing.
    void Resume();
    // Asks Execute() to end.
    void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    bool Started() const { return started_; }
    // Execute() has returned (set after everything else the thread does).
    bool Finished() const { return finished_.load(std::memory_order_acquire) != 0; }
    // Waits up to `timeoutMs` (kInfinite allowed) for the thread to finish; true when it has.
    bool WaitFor(uint32_t timeoutMs);
    // Terminate, then wait for the end and join. Safe to call repeatedly.
    void Stop();

    // Set by Terminate(); a manual-reset event worker loops can wait on with their own events.
    EventBase& TerminateEvent() { return terminateEvent_; }

protected:
    virtual void Execute() = 0;

private:
    void Run();

    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<uint8_t> finished_{0};
    Event terminateEvent_{true, false};
    Event finishedEvent_{true, false};
};

} // namespace vx
