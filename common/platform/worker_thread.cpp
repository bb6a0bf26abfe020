/*
 * Runs Execute on its own std::thread. Resume starts it once, Terminate sets the flag and event
 * that Execute watches, and Stop then joins. Run marks the thread finished and signals
 * finishedEvent_ last, even when Execute throws.
 */
#include "common/platform/worker_thread.h"

namespace vx {

WorkerThread::~WorkerThread() {
    Stop();
}

void WorkerThread::Resume() {
    if (started_) {
        return;
    }
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void WorkerThread::Terminate() {
    terminated_.store(true, std::memory_order_release);
    terminateEvent_.Set();
}

bool WorkerThread::WaitFor(uint32_t timeoutMs) {
    // Before Resume there is no thread to finish, so the call returns false at once.
    if (!started_) {
        return false;
    }
    return finishedEvent_.Wait(timeoutMs);
}

void WorkerThread::Stop() {
    Terminate();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void WorkerThread::Run() {
    try {
        Execute();
    } catch (...) {
        // A worker's failure ends only that worker; its owner sees it finished.
    }
    finished_.store(1, std::memory_order_release);
    finishedEvent_.Set();
}

} // namespace vx
