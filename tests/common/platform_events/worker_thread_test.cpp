/*
 * Tests the WorkerThread lifecycle: threads start suspended, Resume runs Execute, Terminate sets
 * the flag and signals TerminateEvent, and Stop in the destructors ends and joins a thread. Looper
 * blocks on the terminate event between passes, while Once returns at once.
 */
#include "common/platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vx {
namespace {

// Loops until asked to end, sleeping on the terminate event like the engine's workers.
class Looper : public WorkerThread {
public:
    // Stop runs in the derived destructor, before members such as started are destroyed, because
    // Execute may still use them.
    ~Looper() override { Stop(); }
    Event started;
    std::atomic<int> passes{0};

protected:
    void Execute() override {
        started.Set();
        while (!Terminated()) {
            ++passes;
            // Sleeps until Terminate signals, so an idle worker makes exactly one pass.
            TerminateEvent().Wait(kInfinite);
        }
    }
};

class Once : public WorkerThread {
public:
    ~Once() override { Stop(); }
    std::atomic<bool> ran{false};

protected:
    void Execute() override { ran = true; }
};

TEST(WorkerThread, StartsSuspendedAndRunsOnlyAfterResume) {
    Once worker;
    EXPECT_FALSE(worker.Started());
    // While the thread is suspended, a 20 ms WaitFor returns false.
    EXPECT_FALSE(worker.WaitFor(20)) << "a suspended thread never finishes";
    EXPECT_FALSE(worker.ran);
    worker.Resume();
    worker.Resume(); // a second resume changes nothing
    EXPECT_TRUE(worker.WaitFor(kInfinite));
    EXPECT_TRUE(worker.Finished());
    EXPECT_TRUE(worker.ran);
    // Terminated stays false when Execute returns on its own.
    EXPECT_FALSE(worker.Terminated());
}

TEST(WorkerThread, TerminateEndsAnIdleLoop) {
    Looper worker;
    worker.Resume();
    ASSERT_TRUE(worker.started.Wait(kInfinite));
    EXPECT_FALSE(worker.WaitFor(30));
    EXPECT_FALSE(worker.Finished());
    worker.Terminate();
    EXPECT_TRUE(worker.Terminated());
    EXPECT_TRUE(worker.WaitFor(kInfinite));
    EXPECT_TRUE(worker.Finished());
    EXPECT_EQ(worker.passes.load(), 1) << "the idle loop slept instead of spinning";
}

TEST(WorkerThread, DestroyingARunningThreadStopsAndJoinsIt) {
    // A thread left running would make std::thread's destructor end the process.
    for (int round = 0; round < 3; ++round) {
        Looper worker;
        worker.Resume();
        ASSERT_TRUE(worker.started.Wait(kInfinite));
    }
    // A thread that was never resumed is destroyed too, so Stop must cope with that case.
    Once neverResumed;
}

} // namespace
} // namespace vx
