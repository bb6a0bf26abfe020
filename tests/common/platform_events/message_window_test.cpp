/*
 * Tests the window-handle table: registering a QObject yields a numeric handle, and PostMessage
 * delivers a PostedMessageEvent to that object through Qt's event queue. Receiver records each
 * delivered message and whether it arrived on the object's own thread. PumpUntil runs the event
 * loop, because delivery happens only while events are processed. The tests cover posts from
 * another thread, rejection of foreign, zero, no-window and unregistered handles, uniqueness of
 * handles and their end when the object is destroyed, and posting while the object is being
 * destroyed.
 */
#include "common/platform/message_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vx {
namespace {

// One record per message delivered to Receiver.
struct Received {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool onOwnThread;
};

class Receiver : public QObject {
public:
    std::vector<Received> received;

protected:
    // Other custom event types are ignored.
    void customEvent(QEvent* event) override {
        if (event->type() == PostedMessageEvent::EventType()) {
            auto* posted = static_cast<PostedMessageEvent*>(event);
            received.push_back({posted->Message(), posted->WParam(), posted->LParam(),
                                thread() == QThread::currentThread()});
        }
    }
};

// Processes events until `done` or a generous bound that only a lost message reaches.
template <typename Done> bool PumpUntil(Done done) {
    // Runs processEvents for up to 10 ms at a time, with an overall bound of 10 s. done() is
    // checked again at the end, so the result reflects the final state.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

TEST(HandleTable, PostsFromAnotherThreadArriveOnTheWindowsThread) {
    Receiver receiver;
    // Registration here is tied to this scope, and Handle() returns the registered handle.
    WindowRegistration registration(&receiver);
    const WindowHandle handle = registration.Handle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(HandleProcessId(handle), getpid());
    EXPECT_TRUE(IsWindow(handle));
    EXPECT_EQ(FindWindow(handle).data(), &receiver);

    std::atomic<bool> posted{false};
    // The post happens on another thread and is joined before pumping, so delivery must cross
    // threads.
    std::thread poster([&] { posted = PostMessage(handle, WM_TIMER, 7, -3); });
    poster.join();
    EXPECT_TRUE(posted);
    ASSERT_TRUE(PumpUntil([&] { return !receiver.received.empty(); }));
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].message, WM_TIMER);
    EXPECT_EQ(receiver.received[0].wParam, 7u);
    EXPECT_EQ(receiver.received[0].lParam, -3);
    EXPECT_TRUE(receiver.received[0].onOwnThread);
}

TEST(HandleTable, UnknownAndForeignHandlesAreNotFound) {
    Receiver receiver;
    WindowHandle handle = RegisterWindow(&receiver);
    ASSERT_NE(handle, 0u);
    // The same slot under another process id, zero and the no-window value.
    const WindowHandle foreign = handle ^ (1u << kHandleSlotBits);
    // Posting must fail for each of these values, and none of them may count as a window.
    for (WindowHandle other : {foreign, WindowHandle{0}, kNoWindow}) {
        EXPECT_FALSE(PostMessage(other, WM_USER, 0, 0)) << std::hex << other;
        EXPECT_FALSE(IsWindow(other));
    }
    UnregisterWindow(handle);
    EXPECT_FALSE(PostMessage(handle, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindow(handle));
    // Drains anything queued; since every post failed, nothing should have been delivered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.received.empty());
}

TEST(HandleTable, HandlesAreDistinctAndDieWithTheirObject) {
    std::vector<std::unique_ptr<QObject>> objects;
    std::set<WindowHandle> handles;
    // 50 registrations; a set of size 50 shows the handles are distinct, and none is 0.
    for (int i = 0; i < 50; ++i) {
        objects.push_back(std::make_unique<QObject>());
        handles.insert(RegisterWindow(objects.back().get()));
    }
    EXPECT_EQ(handles.size(), 50u);
    EXPECT_EQ(handles.count(0), 0u);
    const WindowHandle first = *handles.begin();
    // Destroying the objects without UnregisterWindow is enough to invalidate their handles.
    objects.clear();
    for (WindowHandle handle : handles) {
        EXPECT_FALSE(IsWindow(handle));
    }
    // A new registration does not take a handle that was just freed.
    QObject next;
    // first is the numerically lowest of the freed handles, because std::set keeps its contents
    // ordered.
    EXPECT_NE(RegisterWindow(&next), first);
}

TEST(HandleTable, PostingWhileTheWindowIsDestroyedIsSafe) {
    // Twenty rounds race a posting thread against destruction of the receiver. After reset,
    // posting to the handle must fail, and processEvents drains the queue each round.
    for (int round = 0; round < 20; ++round) {
        auto receiver = std::make_unique<Receiver>();
        const WindowHandle handle = RegisterWindow(receiver.get());
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            while (!stop) {
                PostMessage(handle, WM_USER + 1, 0, 0);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        receiver.reset();
        EXPECT_FALSE(PostMessage(handle, WM_USER + 1, 0, 0));
        stop = true;
        poster.join();
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace vx
